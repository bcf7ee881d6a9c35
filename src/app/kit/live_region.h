#pragma once
// Announces changes of a text to assistive technology, as a live region would. Qt 6.4 has no
// live-region property, so each change of `text` sends a name-change event for `target`, which screen
// readers read aloud for the element they follow.
//
//     PbxLiveRegion { target: line; text: line.message }

#include <QObject>
#include <QPointer>
#include <QString>

namespace vq {

class LiveRegion : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
public:
    explicit LiveRegion(QObject *parent = nullptr);

    QObject *target() const { return m_target; }
    void setTarget(QObject *target);
    QString text() const { return m_text; }
    void setText(const QString &text);

Q_SIGNALS:
    void targetChanged();
    void textChanged();
    // A change was sent to assistive technology.
    void announced(const QString &text);

private:
    QPointer<QObject> m_target;
    QString m_text;
    bool m_started = false;
};

} // namespace vq
