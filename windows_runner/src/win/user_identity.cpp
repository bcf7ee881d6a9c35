/*
 * Reads the textual SID of the user behind a process, and turns such a SID into a security
 * descriptor that grants access to that user alone. Both lookups take one path: a process handle,
 * its token opened for query only, then the SID as UTF-8; a step that fails ends in no value.
 * UserOnlySecurity goes the other way, from SID through SDDL to a descriptor it owns, so the
 * object must outlive the use of its attributes.
 */
#include "user_identity.h"

#include "runner_rules.h"

#include <sddl.h>

#include <vector>

namespace vq::runner {

namespace {

std::optional<std::string> tokenUserSid(HANDLE token)
{
    DWORD size = 0;
    // Without a buffer this call fails by design and only reports the size needed: the SID has
    // variable length and lies in the same buffer as the TOKEN_USER that points to it.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size == 0)
        return std::nullopt;
    std::vector<BYTE> buffer(size);
    if (!GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        return std::nullopt;
    LPWSTR text = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid, &text))
        return std::nullopt;
    std::string sid = utf8FromUtf16(reinterpret_cast<const char16_t *>(text));
    LocalFree(text);
    if (sid.empty())
        return std::nullopt;
    return sid;
}

std::optional<std::string> userSidOfProcess(HANDLE process)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token))
        return std::nullopt;
    auto sid = tokenUserSid(token);
    CloseHandle(token);
    return sid;
}

} // namespace

// GetCurrentProcess gives a pseudo handle, which needs no closing.
std::optional<std::string> ownUserSid() { return userSidOfProcess(GetCurrentProcess()); }

std::optional<std::string> processUserSid(DWORD processId)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process)
        return std::nullopt;
    auto sid = userSidOfProcess(process);
    CloseHandle(process);
    return sid;
}

std::wstring wideFromUtf8(const std::string &text)
{
    if (text.empty())
        return {};
    // The explicit byte count keeps a terminator out of the length, and invalid UTF-8 gives 0 and
    // so an empty result.
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), wide.data(), length);
    return wide;
}

std::wstring userOnlyDacl(const std::string &sid) { return L"D:P(A;;GA;;;" + wideFromUtf8(sid) + L")"; }

UserOnlySecurity::UserOnlySecurity(const std::string &sid)
{
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(userOnlyDacl(sid).c_str(), SDDL_REVISION_1,
                                                              &m_descriptor, nullptr)) {
        m_descriptor = nullptr;
        return;
    }
    m_attributes.nLength = sizeof m_attributes;
    m_attributes.lpSecurityDescriptor = m_descriptor;
    m_attributes.bInheritHandle = FALSE;
}

UserOnlySecurity::~UserOnlySecurity()
{
    if (m_descriptor)
        LocalFree(m_descriptor);
}

} // namespace vq::runner
