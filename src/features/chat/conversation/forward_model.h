#pragma once
// The forward screen, for QML: one message sent on to up to five conversations at once with an optional
// comment. It previews the message, lets the user choose targets from the chat state (matched by folded
// names), sends one forward request for all of them and then either closes with a confirmation or
// lists the targets the message did not reach, and retries just those. One client message id, made when
// the screen opens, goes with every attempt, so that the PBX can tell a retry from a new forward.

#include "core/platform_capabilities.h"
#include "core/scope/scope.h"
#include "core/task_guard.h"
#include "features/chat/data/chat_records.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <optional>

namespace vq {

class AppLocalizations;
class ChatController;
class CollaborationController;
class Texts;

class ForwardModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    // The vq::Message to forward, set once when the screen opens.
    Q_PROPERTY(QVariant message READ message WRITE setMessage NOTIFY changed)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    Q_PROPERTY(QString comment READ comment WRITE setComment NOTIFY changed)
    Q_PROPERTY(QString previewFrom READ previewFrom NOTIFY changed)
    Q_PROPERTY(QString previewText READ previewText NOTIFY changed)
    Q_PROPERTY(QStringList previewFiles READ previewFiles NOTIFY changed)
    Q_PROPERTY(bool filesOff READ filesOff NOTIFY changed)
    Q_PROPERTY(bool offline READ offline NOTIFY changed)
    // Each {id, name, group, subtitle, chosen, enabled}.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QString noMatch READ noMatch NOTIFY changed)
    // "2 of 5 selected" while targets are chosen outside the results mode.
    Q_PROPERTY(QString selected READ selected NOTIFY changed)
    // Some targets failed: the results mode.
    Q_PROPERTY(bool results READ results NOTIFY changed)
    Q_PROPERTY(QString sentText READ sentText NOTIFY changed)
    Q_PROPERTY(QStringList failures READ failures NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY changed)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY changed)
    Q_PROPERTY(QString clientMessageId READ clientMessageId CONSTANT)
public:
    struct Inputs {
        ChatController &chat;
        CollaborationController &collaboration;
        Texts &texts;
        PlatformCapabilities platform;
    };
    static Inputs inputsOf(Scope &scope);

    static constexpr int maxTargets = 5;

    explicit ForwardModel(QObject *parent = nullptr);
    ~ForwardModel() override;
    void setInputs(Inputs inputs);

    QVariant message() const { return m_message ? QVariant::fromValue(*m_message) : QVariant(); }
    void setMessage(const QVariant &message);
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    QString comment() const { return m_comment; }
    void setComment(const QString &comment);
    QString previewFrom() const;
    QString previewText() const;
    QStringList previewFiles() const;
    bool filesOff() const;
    bool offline() const;
    QVariantList rows() const;
    QString noMatch() const;
    QString selected() const;
    bool results() const { return !m_failed.isEmpty(); }
    QString sentText() const;
    QStringList failures() const;
    QString error() const { return m_error; }
    bool busy() const { return m_busy; }
    QString buttonText() const;
    bool canSubmit() const;
    QString clientMessageId() const { return m_clientMessageId; }

    // A row's tap: chooses or unchooses an enabled conversation.
    Q_INVOKABLE void toggle(const QString &conversationId);
    // The bottom button: forwards to the chosen targets, or in the results mode to the failed ones.
    Q_INVOKABLE void submit();

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void changed();
    // Every target was reached: the page closes and shows this text.
    void finished(const QString &text);

private:
    const AppLocalizations &l10n() const;
    bool enabledRow(const Conversation &conversation) const;
    Task<> send(QStringList targets);

    std::optional<Inputs> m_in;
    std::optional<Message> m_message;
    QString m_query;
    QString m_comment;
    QStringList m_chosen;
    QStringList m_failed;
    int m_sent = 0;
    QString m_error;
    bool m_busy = false;
    QString m_clientMessageId;
    TaskGuard m_tasks;
};

} // namespace vq
