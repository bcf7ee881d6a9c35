#pragma once
// The state of something read from the PBX that may be read again: the last value read stays beside
// a running re-read or a failed one, so a list on screen does not vanish while it is refreshed.
//
//     start           loading, no value, no error
//     read succeeds   the value, not loading, no error
//     read fails      the earlier value (if any) and the error, not loading
//     read again      the earlier value (if any), loading, no error

#include "core/api_exception.h"

#include <optional>

namespace vq {

template <typename T> struct AsyncValue {
    std::optional<T> value;
    std::optional<ApiException> error;
    bool loading = true;

    bool hasValue() const { return value.has_value(); }
    bool hasError() const { return error.has_value(); }
    // The value, or an empty one while there is none (what the dialer and the pickers read).
    T valueOrEmpty() const { return value.value_or(T{}); }

    AsyncValue reading() const { return AsyncValue{value, std::nullopt, true}; }
    static AsyncValue data(T v) { return AsyncValue{std::move(v), std::nullopt, false}; }
    AsyncValue failed(ApiException e) const { return AsyncValue{value, std::move(e), false}; }
    // The same state with its value changed (the presence laid over a list).
    template <typename F> AsyncValue mapped(F &&f) const
    {
        AsyncValue out = *this;
        if (out.value)
            out.value = std::forward<F>(f)(*out.value);
        return out;
    }
};

} // namespace vq
