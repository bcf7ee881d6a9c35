// vq-peer: colleagues on the phone line for local runs and the tests, on our own SIP user agent and
// WebRTC media. Each user given with --user registers with the SIP server and then
//   - answers an incoming call after a ring (or answers busy, or never, as its mode says),
//   - reports the tones it receives and sends tones on command,
//   - follows a transfer request (REFER), with Replaces when it asks for one,
//   - answers at once a call that replaces one of its calls, and ends the replaced call,
//   - calls a number or hangs up on command.
// Commands come one a line on standard input; reports go one a line to standard output:
//   mode <user> answer|busy|silent       how the user takes the next incoming calls (default answer)
//   call <user> <number>                 rings a number (the app, say)
//   tones <user> <tones>                 sends tones in the user's connected call
//   hangup <user>                        ends every call of the user
//   quit
// Reports: "registered <user>", "failed <user> <status>", "incoming <user> <from>", "ringing <user>",
// "confirmed <user> <call-id>", "tone <user> <tone>", "refer <user> <target> [<replaced call-id>]",
// "replaced <user> <call-id>", "ended <user> <cause>".

#include "core/clock.h"
#include "features/phone/media/media_session.h"
#include "features/phone/media_sdp_provider.h"
#include "features/phone/sip/refer.h"
#include "features/phone/sip/user_agent.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QSocketNotifier>
#include <QSslCertificate>
#include <QTimer>

#include <iostream>
#include <memory>
#include <unistd.h>

using namespace vq;

namespace {

void report(const QString &line) { std::cout << line.toStdString() << std::endl; }

enum class Mode { Answer, Busy, Silent };

struct PeerOptions {
    QUrl server;
    QString domain;
    std::optional<QSslConfiguration> tls;
    int ringMs = 1000;
    bool loopback = false;
};

// One registered colleague.
class PeerUser : public QObject {
public:
    PeerUser(Clock &clock, const PeerOptions &options, QString user, QString password, QString name)
        : m_options(options)
        , m_user(std::move(user))
        , m_ua(clock)
    {
        sip::UserAgentSettings settings;
        settings.webSocketUrl = options.server;
        settings.addressOfRecord = uri(m_user);
        settings.authorizationUser = m_user;
        settings.password = std::move(password);
        settings.contactUri = uri(m_user);
        settings.displayName = std::move(name);
        settings.userAgent = QStringLiteral("vq-peer");
        settings.sslConfiguration = options.tls;
        connect(&m_ua, &sip::UserAgent::registered, this, [this] { report(QStringLiteral("registered ") + m_user); });
        connect(&m_ua, &sip::UserAgent::registrationFailed, this, [this](int status, const QString &) {
            report(QStringLiteral("failed %1 %2").arg(m_user).arg(status));
        });
        connect(&m_ua, &sip::UserAgent::newSession, this, &PeerUser::onSession);
        m_ua.start(settings);
    }

    void setMode(Mode mode) { m_mode = mode; }

    void call(const QString &number)
    {
        sip::CallOptions options;
        options.sdpProvider = newMedia();
        if (!m_ua.call(uri(number), std::move(options)))
            report(QStringLiteral("failed %1 call").arg(m_user));
    }

    void sendTones(const QString &tones)
    {
        for (const auto &session : m_ua.sessions()) {
            if (session->isEstablished())
                mediaOf(session)->sendDtmf(tones);
        }
    }

    void hangUp()
    {
        for (const auto &session : m_ua.sessions())
            session->terminate();
    }

private:
    QString uri(const QString &user) const { return QStringLiteral("sip:%1@%2").arg(user, m_options.domain); }

    std::shared_ptr<MediaSdpProvider> newMedia() const
    {
        media::MediaOptions options;
        options.audio = media::AudioEndpoints::Test;
        options.loopbackOnlyForTests = m_options.loopback;
        auto provider =
            std::make_shared<MediaSdpProvider>(std::make_unique<media::MediaSession>(media::IceServers{}, options));
        connect(provider->media(), &media::MediaSession::dtmfReceived, this,
                [this](const QString &tone) { report(QStringLiteral("tone %1 %2").arg(m_user, tone)); });
        return provider;
    }

    static media::MediaSession *mediaOf(sip::Session *session)
    {
        const auto provider = std::dynamic_pointer_cast<MediaSdpProvider>(session->sdpProvider());
        return provider ? provider->media() : nullptr;
    }

    void onSession(sip::Session *session)
    {
        const QPointer<sip::Session> call(session);
        connect(session, &sip::Session::confirmed, this,
                [this, call] { report(QStringLiteral("confirmed %1 %2").arg(m_user, call->callId())); });
        connect(session, &sip::Session::ended, this,
                [this](const sip::EndInfo &info) { report(QStringLiteral("ended %1 %2").arg(m_user, info.cause)); });
        connect(session, &sip::Session::referReceived, this,
                [this](std::shared_ptr<sip::IncomingRefer> refer) { follow(std::move(refer)); });
        if (session->direction() == sip::Direction::Outgoing)
            return;
        session->setSdpProvider(newMedia());
        if (const QPointer<sip::Session> replaced = session->replacedSession()) {
            // A transfer completes here: the new call takes the old one's place at once.
            report(QStringLiteral("replaced %1 %2").arg(m_user, replaced->callId()));
            connect(session, &sip::Session::confirmed, this, [replaced] {
                if (replaced)
                    replaced->terminate();
            });
            session->answer();
            return;
        }
        report(QStringLiteral("incoming %1 %2").arg(m_user, session->remoteUser()));
        switch (m_mode) {
        case Mode::Busy:
            session->terminate(486);
            return;
        case Mode::Silent:
            report(QStringLiteral("ringing ") + m_user);
            return;
        case Mode::Answer:
            report(QStringLiteral("ringing ") + m_user);
            QTimer::singleShot(m_options.ringMs, this, [call] {
                if (call && call->state() == sip::SessionState::Ringing)
                    call->answer();
            });
            return;
        }
    }

    // Calls whom the transfer names, with Replaces when asked, and reports the outcome to the sender.
    void follow(std::shared_ptr<sip::IncomingRefer> refer)
    {
        const auto replaces = refer->replaces();
        report(QStringLiteral("refer %1 %2%3")
                   .arg(m_user, refer->target(), replaces ? QStringLiteral(" ") + replaces->callId : QString()));
        sip::CallOptions options;
        options.sdpProvider = newMedia();
        options.replaces = replaces;
        refer->accept();
        sip::Session *call = m_ua.call(refer->target(), std::move(options));
        if (!call) {
            refer->notify(503, QStringLiteral("Service Unavailable"));
            return;
        }
        refer->follow(call);
    }

    const PeerOptions &m_options;
    QString m_user;
    sip::UserAgent m_ua;
    Mode m_mode = Mode::Answer;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vq-peer"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Colleagues on the phone line: answers, transfers, sends tones."));
    parser.addHelpOption();
    parser.addOption(
        {QStringLiteral("server"), QStringLiteral("SIP WebSocket address (wss://...)."), QStringLiteral("url")});
    parser.addOption({QStringLiteral("ca"),
                      QStringLiteral("PEM file of the authority the server's certificate chains to."),
                      QStringLiteral("file")});
    parser.addOption({QStringLiteral("domain"), QStringLiteral("SIP domain of the users (default velloquin.test)."),
                      QStringLiteral("domain"), QStringLiteral("velloquin.test")});
    parser.addOption({QStringLiteral("user"),
                      QStringLiteral("A colleague: number:password[:display name]; repeatable."),
                      QStringLiteral("user")});
    parser.addOption({QStringLiteral("ring-ms"),
                      QStringLiteral("How long a call rings before it is answered (default 1000)."),
                      QStringLiteral("ms"), QStringLiteral("1000")});
    parser.addOption({QStringLiteral("loopback"), QStringLiteral("Media on 127.0.0.1 only (tests).")});
    parser.process(app);

    PeerOptions options;
    options.server = QUrl(parser.value(QStringLiteral("server")));
    options.domain = parser.value(QStringLiteral("domain"));
    options.ringMs = parser.value(QStringLiteral("ring-ms")).toInt();
    options.loopback = parser.isSet(QStringLiteral("loopback"));
    if (parser.isSet(QStringLiteral("ca"))) {
        const auto authorities = QSslCertificate::fromPath(parser.value(QStringLiteral("ca")));
        if (authorities.isEmpty()) {
            std::cerr << "vq-peer: no certificate in " << parser.value(QStringLiteral("ca")).toStdString() << std::endl;
            return 2;
        }
        auto tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(authorities);
        options.tls = tls;
    }
    if (!options.server.isValid() || parser.values(QStringLiteral("user")).isEmpty()) {
        std::cerr << "vq-peer: --server and at least one --user are needed" << std::endl;
        return 2;
    }

    SystemClock clock;
    QHash<QString, std::shared_ptr<PeerUser>> users;
    try {
        for (const QString &spec : parser.values(QStringLiteral("user"))) {
            const QStringList parts = spec.split(u':');
            if (parts.size() < 2) {
                std::cerr << "vq-peer: --user wants number:password" << std::endl;
                return 2;
            }
            const QString name = parts.size() > 2 ? parts.mid(2).join(u':') : QStringLiteral("Colleague ") + parts[0];
            users.insert(parts[0], std::make_shared<PeerUser>(clock, options, parts[0], parts[1], name));
        }
    } catch (const sip::Error &e) {
        std::cerr << "vq-peer: " << e.what() << std::endl;
        return 2;
    }

    const auto command = [&](const QString &line) {
        const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
        if (words.isEmpty())
            return;
        if (words[0] == u"quit") {
            QCoreApplication::quit();
            return;
        }
        const auto user = words.size() > 1 ? users.value(words[1]) : nullptr;
        if (!user) {
            report(QStringLiteral("error unknown user"));
            return;
        }
        const QString argument = words.size() > 2 ? words[2] : QString();
        if (words[0] == u"mode" && argument == u"answer")
            user->setMode(Mode::Answer);
        else if (words[0] == u"mode" && argument == u"busy")
            user->setMode(Mode::Busy);
        else if (words[0] == u"mode" && argument == u"silent")
            user->setMode(Mode::Silent);
        else if (words[0] == u"call" && !argument.isEmpty())
            user->call(argument);
        else if (words[0] == u"tones" && !argument.isEmpty())
            user->sendTones(argument);
        else if (words[0] == u"hangup")
            user->hangUp();
        else
            report(QStringLiteral("error unknown command"));
    };
    // Commands, a line each; the end of the input leaves the peer running until it is ended.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char chunk[4096];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(chunk, qsizetype(n));
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            command(QString::fromUtf8(pending.left(end)).trimmed());
            pending.remove(0, end + 1);
        }
    });
    return app.exec();
}
