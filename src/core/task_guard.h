#pragma once
// The lifetime rule for member coroutines.
//
// After every co_await a member coroutine reads its object again; by then the object may be gone (its
// scope ended), or the work may have been superseded by a newer request of the same kind. So every
// co_await in a member coroutine goes through the object's TaskGuard, or through a RequestTicket of
// one of its LatestRequest families:
//
//     co_await m_tasks(m_store.clear());            // m_tasks: the object's TaskGuard
//
//     const RequestTicket restore = m_restores.next(); // a newer restore supersedes this one
//     const auto session = co_await restore(m_store.read());
//
// When the awaited task finishes (or throws) after the guard ended (the object's destructor, or
// end()), or after the ticket was superseded, the await throws TaskCanceled into the frame instead
// of handing back the outcome: the frame unwinds without touching its object, and whoever awaits the
// frame gets TaskCanceled in turn. runDetached() ends quietly on it. TaskCanceled is not a
// std::exception, so `catch (const std::exception &)` lets it pass; a `catch (...)` in a member
// coroutine rethrows it before touching the object.
//
// What a suspended frame reads besides its object is owned by the frame (values, shared_ptr copies)
// or outlives it. The guard is the object's last member, so it ends before any other member goes.

#include "core/task.h"

#include <QtGlobal>

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace vq {

// Thrown into a frame whose object is gone or whose request was superseded.
class TaskCanceled {
};

namespace detail {

// Whether a frame may go on after an await: its object's guard has not ended and (for a ticket) no
// newer request of its kind began.
struct TaskLiveness {
    std::shared_ptr<const bool> alive;
    std::shared_ptr<const quint64> latest; // none: nothing supersedes the frame
    quint64 serial = 0;

    bool holds() const { return *alive && (!latest || *latest == serial); }
};

template <typename T>
Task<T> guardedAwait(TaskLiveness liveness, QCoro::Task<T> task)
{
    std::optional<T> value;
    try {
        value.emplace(co_await task);
    } catch (...) {
        if (!liveness.holds())
            throw TaskCanceled{};
        throw;
    }
    if (!liveness.holds())
        throw TaskCanceled{};
    co_return std::move(*value);
}

template <>
Task<> guardedAwait<void>(TaskLiveness liveness, QCoro::Task<> task);

} // namespace detail

// Ends the member coroutines of its object: after end() (or its destruction) none resumes.
class TaskGuard {
public:
    TaskGuard() = default;
    ~TaskGuard() { end(); }
    TaskGuard(const TaskGuard &) = delete;
    TaskGuard &operator=(const TaskGuard &) = delete;

    void end() { *m_alive = false; }
    bool ended() const { return !*m_alive; }

    // Whether the object still lives, read without the object: for the clean-up in a catch block of a
    // member coroutine, which may run after the object is gone.
    class Alive {
    public:
        explicit operator bool() const { return *m_alive; }

    private:
        friend class TaskGuard;
        explicit Alive(std::shared_ptr<const bool> alive)
            : m_alive(std::move(alive))
        {
        }
        std::shared_ptr<const bool> m_alive;
    };
    Alive alive() const { return Alive(m_alive); }

    // co_await guard(task): the task's outcome, or TaskCanceled when the guard ended meanwhile.
    template <typename T>
    Task<T> operator()(QCoro::Task<T> task) const
    {
        return detail::guardedAwait<T>(detail::TaskLiveness{m_alive, nullptr, 0}, std::move(task));
    }

private:
    friend class LatestRequest;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// One request of a LatestRequest family: awaits like the guard, and also ends when a newer request of
// the family began (or the family was superseded).
class RequestTicket {
public:
    bool isCurrent() const { return m_liveness.holds(); }

    template <typename T>
    Task<T> operator()(QCoro::Task<T> task) const
    {
        return detail::guardedAwait<T>(m_liveness, std::move(task));
    }

private:
    friend class LatestRequest;
    explicit RequestTicket(detail::TaskLiveness liveness)
        : m_liveness(std::move(liveness))
    {
    }
    detail::TaskLiveness m_liveness;
};

// Requests of one kind where the newest wins (a newer restore, a line restart): next() begins a request
// and supersedes every earlier one; supersede() ends them all without beginning one.
class LatestRequest {
public:
    explicit LatestRequest(const TaskGuard &guard)
        : m_alive(guard.m_alive)
    {
    }
    LatestRequest(const LatestRequest &) = delete;
    LatestRequest &operator=(const LatestRequest &) = delete;

    RequestTicket next()
    {
        ++*m_latest;
        return current();
    }
    // A ticket of the request running now (it ends with it).
    RequestTicket current() const { return RequestTicket(detail::TaskLiveness{m_alive, m_latest, *m_latest}); }
    void supersede() { ++*m_latest; }

private:
    std::shared_ptr<const bool> m_alive;
    std::shared_ptr<quint64> m_latest = std::make_shared<quint64>(0);
};

} // namespace vq
