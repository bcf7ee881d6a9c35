#pragma once
// An answer that a callback gives once, awaited by a coroutine. The modules (core/module_loader.h) answer
// through callbacks, since they share no code with the areas; an area hands a module answer.callback()
// and awaits answer.wait() through its TaskGuard:
//
//     Answer<QString> started;
//     m_output->play(path, started.callback());
//     const QString error = co_await m_tasks(started.wait());
//
// The callback may come before the wait (the answer is kept), during it (the waiting frame resumes on the
// caller's stack), or from the destructor of the object that was asked (the frame resumes there, and its
// guard, ended first, cancels it). Only the first call counts. The wait holds the answer's state, so the
// Answer itself may go before it completes.

#include "core/task.h"

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace vq {

template <typename T> class Answer {
public:
    // Gives the answer; later calls are ignored.
    std::function<void(T)> callback() const
    {
        return [state = m_state](T value) {
            if (state->value)
                return;
            state->value.emplace(std::move(value));
            if (std::coroutine_handle<> waiting = std::exchange(state->waiting, {}))
                waiting.resume();
        };
    }

    // Completes with the answer, at once when it was already given.
    Task<T> wait() const { return waitFor(m_state); }

private:
    struct State {
        std::optional<T> value;
        std::coroutine_handle<> waiting;
    };

    struct Given {
        State *state;
        bool await_ready() const noexcept { return state->value.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) noexcept { state->waiting = handle; }
        void await_resume() const noexcept { }
    };

    static Task<T> waitFor(std::shared_ptr<State> state)
    {
        co_await Given{state.get()};
        T value = std::move(*state->value);
        co_return value;
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace vq
