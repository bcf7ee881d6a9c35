#pragma once
// Opening an address in the system's browser, as a port: the application opens through
// QDesktopServices, tests through a stand-in that records what it was asked to open.

#include "core/scope/scope.h"

#include <QList>
#include <QUrl>

namespace vq {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // True when the platform took the address over.
    virtual bool open(const QUrl &url) = 0;
};

class DesktopUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl &url) override;
};

// Records every address and answers with `accepts`.
class RecordingUrlOpener final : public UrlOpener {
public:
    explicit RecordingUrlOpener(bool accepts = true)
        : m_accepts(accepts)
    {
    }
    bool open(const QUrl &url) override
    {
        m_opened.append(url);
        return m_accepts;
    }
    const QList<QUrl> &opened() const { return m_opened; }
    void setAccepts(bool accepts) { m_accepts = accepts; }

private:
    bool m_accepts;
    QList<QUrl> m_opened;
};

inline const Provider<UrlOpener> urlOpenerProvider{"urlOpenerProvider",
                                                   [](Scope &) { return std::make_shared<DesktopUrlOpener>(); }};

// The host of the maker's web site, which holds the privacy policy.
inline const QString privacyPolicyHost = QStringLiteral("www.velloquin.com");

// The privacy-policy page for a reader of language ("pl", "en"): the English section for English.
QUrl privacyPolicyUrl(const QString &language);

} // namespace vq
