#pragma once
// One awaited answer from the media stack (a promise reply, the end of candidate gathering). The
// session settles it on the UI thread; the coroutine that waits on settled() then reads it.

#include <QObject>
#include <QString>

#include <gst/gst.h>

#include <memory>

namespace vq::media {

using StructurePtr = std::shared_ptr<GstStructure>;

inline StructurePtr adoptStructure(GstStructure *structure)
{
    return StructurePtr(structure, [](GstStructure *s) {
        if (s)
            gst_structure_free(s);
    });
}

class PendingReply : public QObject {
    Q_OBJECT
public:
    bool isSettled() const { return m_settled; }
    bool isOk() const { return m_ok; }
    const QString &error() const { return m_error; }
    GstStructure *reply() const { return m_reply.get(); }

    // Only the first call counts.
    void settle(bool ok, QString error = {}, StructurePtr reply = {})
    {
        if (m_settled)
            return;
        m_settled = true;
        m_ok = ok;
        m_error = std::move(error);
        m_reply = std::move(reply);
        Q_EMIT settled();
    }

Q_SIGNALS:
    void settled();

private:
    bool m_settled = false;
    bool m_ok = false;
    QString m_error;
    StructurePtr m_reply;
};

} // namespace vq::media
