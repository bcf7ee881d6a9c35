#pragma once
// A wait that someone else ends: a coroutine awaits wait(), and wake() resumes it at once, on the
// caller's stack. A wake that comes after arm() and before the wait is kept, so the wait then returns
// at once. The chat sync waits on these for its back-off and for the end of a stream, the event stream
// for the end of a pause; ending them directly (not through a queued signal) lets the destructor end
// every waiting frame before it goes.

#include <coroutine>
#include <utility>

namespace vq {

class ChatWait {
public:
    ChatWait() = default;
    ChatWait(const ChatWait &) = delete;
    ChatWait &operator=(const ChatWait &) = delete;
    ~ChatWait() { wake(); }

    // Forgets a wake of an earlier wait.
    void arm() { m_woken = false; }
    void wake()
    {
        m_woken = true;
        if (auto waiter = std::exchange(m_waiter, {}))
            waiter.resume();
    }
    bool waiting() const { return bool(m_waiter); }

    auto wait()
    {
        struct Awaiter {
            ChatWait *self;
            bool await_ready() const noexcept { return self->m_woken; }
            void await_suspend(std::coroutine_handle<> handle) noexcept { self->m_waiter = handle; }
            void await_resume() const noexcept { }
        };
        return Awaiter{this};
    }

private:
    std::coroutine_handle<> m_waiter;
    bool m_woken = false;
};

} // namespace vq
