#pragma once
// What a call made in a test failed with.

#include "core/api_exception.h"
#include "core/pbx_link.h"
#include "core/testing/wait_for.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace vq::test {

// The ApiException the task ends with; one with code "NO_FAILURE" when it succeeds.
template <typename T>
ApiException apiFailureOf(vq::Task<T> task)
{
    try {
        testing::waitFor(std::move(task));
    } catch (const ApiException &e) {
        return e;
    }
    return ApiException(-1, QStringLiteral("NO_FAILURE"), QString());
}

// The link failure run() throws, or nothing when it throws none.
template <typename F>
std::optional<PbxLinkFailure> linkFailureOf(F &&run)
{
    try {
        run();
    } catch (const PbxLinkException &e) {
        return e.failure();
    }
    return std::nullopt;
}

} // namespace vq::test
