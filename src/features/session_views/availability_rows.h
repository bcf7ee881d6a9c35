#pragma once
// The three availabilities a user can choose, with their wire name, texts and presence shape: one
// table for the phone's account screen and the desktop's account section.

#include "features/auth/auth_models.h"

namespace vq {

struct AvailabilityRow {
    EmployeeAvailability value;
    const char *name;
    const char *label;
    const char *detail;
    const char *shape;
};

inline constexpr AvailabilityRow availabilityRows[] = {
    {EmployeeAvailability::available, "available", "availabilityAvailable", "availabilityAvailableDetail", "available"},
    {EmployeeAvailability::onBreak, "onBreak", "availabilityBreak", "availabilityBreakDetail", "away"},
    {EmployeeAvailability::offline, "offline", "availabilityOffline", "availabilityOfflineDetail", "unavailable"},
};

// The row of value; the first row for a value outside the table.
inline const AvailabilityRow &availabilityRowOf(EmployeeAvailability value)
{
    for (const AvailabilityRow &row : availabilityRows) {
        if (row.value == value)
            return row;
    }
    return availabilityRows[0];
}

} // namespace vq
