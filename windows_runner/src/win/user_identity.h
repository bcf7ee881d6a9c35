#pragma once
// Who a process runs as, and the security that keeps the runner's instance objects to that user alone.

#include <windows.h>

#include <optional>
#include <string>

namespace vq::runner {

// The textual SID of this process's user, or of the user a process runs as; none when it cannot be read.
std::optional<std::string> ownUserSid();
std::optional<std::string> processUserSid(DWORD processId);

std::wstring wideFromUtf8(const std::string &text);

// Security attributes whose DACL allows the given user alone, protected from inheritance.
class UserOnlySecurity {
public:
    explicit UserOnlySecurity(const std::string &sid);
    ~UserOnlySecurity();
    UserOnlySecurity(const UserOnlySecurity &) = delete;
    UserOnlySecurity &operator=(const UserOnlySecurity &) = delete;

    // None when the descriptor could not be built.
    SECURITY_ATTRIBUTES *attributes() { return m_descriptor ? &m_attributes : nullptr; }

private:
    PSECURITY_DESCRIPTOR m_descriptor = nullptr;
    SECURITY_ATTRIBUTES m_attributes{};
};

// The DACL such an object carries, as SDDL ("D:P(A;;GA;;;<sid>)").
std::wstring userOnlyDacl(const std::string &sid);

} // namespace vq::runner
