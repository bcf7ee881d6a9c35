#pragma once
// One instance per user. The first launch owns a mutex and a pipe, both named after the user's SID and
// open to that user alone; a later launch hands its arguments through the pipe to the instance that
// runs, after checking that the pipe's server is a process of its own user, and exits.

#include <windows.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vq::runner {

// The mutex "Local\<instance name>". A launch is second when the mutex already existed.
class InstanceMutex {
public:
    explicit InstanceMutex(const std::optional<std::string> &userSid);
    ~InstanceMutex();
    InstanceMutex(const InstanceMutex &) = delete;
    InstanceMutex &operator=(const InstanceMutex &) = delete;

    bool anotherInstanceRuns() const { return m_existed; }

private:
    HANDLE m_handle = nullptr;
    bool m_existed = false;
};

std::wstring handOverPipeName(const std::string &userSid);

// The running instance's end of the pipe. Created before the application loads, so a launch that comes
// while it starts finds it; served on a thread of its own once the window exists.
class HandOverServer {
public:
    HandOverServer() = default;
    ~HandOverServer();
    HandOverServer(const HandOverServer &) = delete;
    HandOverServer &operator=(const HandOverServer &) = delete;

    // Creates the one instance of the pipe. False when the name is taken (a squatter, or a server of
    // another session): this instance then runs without hand-over and never joins the other server.
    bool open(const std::string &userSid);

    // Serves launches one at a time; for each complete frame it queues the launch's links and calls
    // notify (from the serving thread).
    void start(std::function<void()> notify);

    // The launches received since the last call, each as its list of links (possibly empty).
    std::vector<std::vector<std::string>> takeLaunches();

private:
    void serve();
    bool readLaunch(OVERLAPPED &overlapped);

    HANDLE m_pipe = INVALID_HANDLE_VALUE;
    HANDLE m_stop = nullptr;
    std::thread m_thread;
    std::function<void()> m_notify;
    std::mutex m_mutex;
    std::vector<std::vector<std::string>> m_launches;
};

// A later launch: hands the arguments to the running instance of this user. Retries while no server
// answers (the first instance may still be starting) for up to `patience`. False when nothing was handed
// over; a server that is not a process of this user is refused at once and gets nothing.
bool handOverToRunningInstance(const std::string &userSid, const std::vector<std::string> &arguments,
                               std::chrono::milliseconds patience = std::chrono::seconds(5));

} // namespace vq::runner
