#include "single_instance.h"

#include "hand_over_frame.h"
#include "runner_rules.h"
#include "user_identity.h"

#include <algorithm>
#include <utility>

namespace vq::runner {

namespace {

using Clock = std::chrono::steady_clock;

DWORD millisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<DWORD>(left) : 0;
}

// What the call that began an overlapped operation reported: ERROR_SUCCESS or its error.
DWORD began(BOOL result) { return result ? ERROR_SUCCESS : GetLastError(); }

// Completes an overlapped operation on handle within a time limit, cancelling it when the time runs out
// or stop is set. start is what began() said of the call that started it.
bool finish(HANDLE handle, OVERLAPPED &overlapped, DWORD start, DWORD timeoutMs, DWORD &bytes, HANDLE stop = nullptr)
{
    if (start != ERROR_SUCCESS && start != ERROR_IO_PENDING)
        return false;
    HANDLE events[] = {overlapped.hEvent, stop};
    const DWORD waited = WaitForMultipleObjects(stop ? 2 : 1, events, FALSE, timeoutMs);
    if (waited != WAIT_OBJECT_0) {
        CancelIo(handle);
        GetOverlappedResult(handle, &overlapped, &bytes, TRUE);
        return false;
    }
    return GetOverlappedResult(handle, &overlapped, &bytes, FALSE) != FALSE;
}

} // namespace

InstanceMutex::InstanceMutex(const std::optional<std::string> &userSid)
{
    // Without the user's SID there is no private name: run unprotected rather than share one.
    if (!userSid)
        return;
    UserOnlySecurity security(*userSid);
    const std::wstring name = L"Local\\" + wideFromUtf8(instanceName(*userSid));
    m_handle = CreateMutexW(security.attributes(), TRUE, name.c_str());
    m_existed = m_handle && GetLastError() == ERROR_ALREADY_EXISTS;
}

InstanceMutex::~InstanceMutex()
{
    if (m_handle)
        CloseHandle(m_handle);
}

std::wstring handOverPipeName(const std::string &userSid)
{
    return L"\\\\.\\pipe\\" + wideFromUtf8(instanceName(userSid));
}

HandOverServer::~HandOverServer()
{
    if (m_thread.joinable()) {
        SetEvent(m_stop);
        m_thread.join();
    }
    if (m_stop)
        CloseHandle(m_stop);
    if (m_pipe != INVALID_HANDLE_VALUE)
        CloseHandle(m_pipe);
}

bool HandOverServer::open(const std::string &userSid)
{
    UserOnlySecurity security(userSid);
    if (!security.attributes())
        return false;
    const DWORD bufferBytes = kMaxHandOverBytes + 4;
    m_pipe = CreateNamedPipeW(handOverPipeName(userSid).c_str(),
                              PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                              PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                              bufferBytes, bufferBytes, 0, security.attributes());
    if (m_pipe == INVALID_HANDLE_VALUE)
        return false;
    // Some systems let a second server in despite the first-instance flag: this one must be the only one.
    DWORD instances = 0;
    if (!GetNamedPipeHandleStateW(m_pipe, nullptr, &instances, nullptr, nullptr, nullptr, 0) || instances != 1) {
        CloseHandle(m_pipe);
        m_pipe = INVALID_HANDLE_VALUE;
        return false;
    }
    return true;
}

void HandOverServer::start(std::function<void()> notify)
{
    if (m_pipe == INVALID_HANDLE_VALUE || m_thread.joinable())
        return;
    m_notify = std::move(notify);
    m_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (m_stop)
        m_thread = std::thread([this] { serve(); });
}

std::vector<std::vector<std::string>> HandOverServer::takeLaunches()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_launches, {});
}

void HandOverServer::serve()
{
    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!overlapped.hEvent)
        return;
    while (WaitForSingleObject(m_stop, 0) != WAIT_OBJECT_0) {
        ResetEvent(overlapped.hEvent);
        DWORD bytes = 0;
        const DWORD start = began(ConnectNamedPipe(m_pipe, &overlapped));
        // A client that came before the call is connected already; one that came and went may have left
        // its frame.
        if (start == ERROR_PIPE_CONNECTED || start == ERROR_NO_DATA) {
            readLaunch(overlapped);
        } else if (start == ERROR_SUCCESS || start == ERROR_IO_PENDING) {
            if (finish(m_pipe, overlapped, start, INFINITE, bytes, m_stop))
                readLaunch(overlapped);
        } else {
            break; // the pipe no longer works: this instance goes on without hand-over
        }
        DisconnectNamedPipe(m_pipe);
    }
    CloseHandle(overlapped.hEvent);
}

bool HandOverServer::readLaunch(OVERLAPPED &overlapped)
{
    const auto deadline = Clock::now() + kHandOverTimeout;
    HandOverReader reader;
    char buffer[4096];
    while (reader.status() == HandOverReader::Status::NeedMore) {
        ResetEvent(overlapped.hEvent);
        DWORD bytes = 0;
        const DWORD start = began(ReadFile(m_pipe, buffer, sizeof buffer, nullptr, &overlapped));
        if (!finish(m_pipe, overlapped, start, millisecondsUntil(deadline), bytes, m_stop) || bytes == 0)
            return false;
        reader.feed(buffer, bytes);
    }
    if (reader.status() != HandOverReader::Status::Complete)
        return false;
    {
        std::lock_guard lock(m_mutex);
        m_launches.push_back(linksAmong(reader.arguments()));
    }
    if (m_notify)
        m_notify();
    return true;
}

bool handOverToRunningInstance(const std::string &userSid, const std::vector<std::string> &arguments,
                               std::chrono::milliseconds patience)
{
    std::string frame = encodeHandOver(arguments);
    if (frame.empty())
        frame = encodeHandOver({}); // too large to be a link: still bring the running window up
    const std::wstring name = handOverPipeName(userSid);
    const auto deadline = Clock::now() + patience;
    HANDLE pipe = INVALID_HANDLE_VALUE;
    for (;;) {
        // Identification only: the server may learn who we are, never act as us.
        pipe = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
        if (pipe != INVALID_HANDLE_VALUE)
            break;
        const DWORD error = GetLastError();
        const DWORD left = millisecondsUntil(deadline);
        if (left == 0)
            return false;
        // Busy: another launch is being served. Missing: the first instance is still starting.
        const auto before = Clock::now();
        if (error != ERROR_PIPE_BUSY || !WaitNamedPipeW(name.c_str(), std::min<DWORD>(left, 500)))
            if (Clock::now() - before < std::chrono::milliseconds(20))
                Sleep(std::min<DWORD>(left, 50));
    }

    ULONG serverProcess = 0;
    if (!GetNamedPipeServerProcessId(pipe, &serverProcess)
        || !sameUser(processUserSid(serverProcess), userSid)) {
        CloseHandle(pipe);
        return false;
    }
    // The running instance comes to the front itself; it may, because this launch allows it.
    AllowSetForegroundWindow(serverProcess);

    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const DWORD timeout = static_cast<DWORD>(kHandOverTimeout.count());
    DWORD bytes = 0;
    const DWORD start = began(WriteFile(pipe, frame.data(), DWORD(frame.size()), nullptr, &overlapped));
    const bool delivered = finish(pipe, overlapped, start, timeout, bytes) && bytes == frame.size();
    if (delivered) {
        // The running instance closes its end once it has taken the frame. One still starting takes it
        // when it begins serving: wait for that as long as this launch is patient, or the frame could go
        // unread with the connection.
        char ignored;
        ResetEvent(overlapped.hEvent);
        finish(pipe, overlapped, began(ReadFile(pipe, &ignored, 1, nullptr, &overlapped)),
               std::max(timeout, millisecondsUntil(deadline)), bytes);
    }
    if (overlapped.hEvent)
        CloseHandle(overlapped.hEvent);
    CloseHandle(pipe);
    return delivered;
}

} // namespace vq::runner
