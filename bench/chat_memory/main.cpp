// Whether the application levels off under a steady chat load: the desktop application signed in to
// the PBX simulator in a real window, a conversation open on screen, and colleagues writing through the
// simulator's event stream: messages in six conversations (half of them with Polish letters, every
// tenth 1 to 3.6 kB long), edits and reactions of the shown ones, the user switching to another
// conversation every few rounds (every tenth stay long enough for hundreds of messages to arrive in
// the open conversation) and now and then to another area and back. The application's clock runs on.
// After a warm-up of 5,000 events, the process's resident memory (RSS) and its private anonymous
// memory (RssAnon) are printed at the start of the measured run, every 5,000 events, at its middle and
// at its end, with the elapsed time and the processor time of the UI thread and of the process.
// The window's renderer is renewed as in the application (at changes of page, at most once a minute of
// the application's time, and every five minutes); "--keep-renderer" leaves it as Qt keeps it, to show
// what its pooled buffers hold without renewals.
// Goal: after the warm-up, growth within 5 MB per 10,000 events.
//   cmake --build build --target bench_chat_memory && build/bin/bench_chat_memory [events measured [warm-up
//   events]] [--keep-renderer]
// Under X (as the desktop draws, with OpenGL):
//   xvfb-run -a -s "-screen 0 1920x1080x24" env QT_QPA_PLATFORM=xcb build/bin/bench_chat_memory
// Figures are only meaningful from a build without sanitizers.

#include "../cpu_time.h"
#include "app/theme/pbx_icons.h"
#include "desktop/window/scene_graph_renewal.h"
#include "desktop_app.h"
#include "features/chat/sync/chat_controller.h"
#include "testsupport.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QQuickStyle>
#include <QUuid>

#include <cstdio>

using namespace vq;

namespace {

constexpr qint64 reportEvery = 5000;
// The application's clock moves this far each round (a round is some 20 events).
constexpr std::chrono::seconds appTimePerRound{3};

struct Memory {
    double rssMb = 0;
    double privateMb = 0;
};

// A field of a /proc file, in kB.
double fieldKb(const QByteArray &text, const QByteArray &name)
{
    for (const QByteArray &line : text.split('\n')) {
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toDouble();
    }
    return 0;
}

Memory memoryNow()
{
    // QFile reports /proc files as empty: they are read to their end instead.
    QFile status(QStringLiteral("/proc/self/status"));
    Memory memory;
    if (status.open(QIODevice::ReadOnly)) {
        const QByteArray text = status.readAll();
        memory.rssMb = fieldKb(text, "VmRSS") / 1024;
        // Private anonymous memory: the heap and the other allocations of this process alone. (Private
        // pages of mapped files count as shared whenever another process maps the same library.)
        memory.privateMb = fieldKb(text, "RssAnon") / 1024;
    }
    return memory;
}

const QStringList names{QStringLiteral("Zofia Wójcik"),      QStringLiteral("Łukasz Żmuda"),
                        QStringLiteral("Grzegorz Brzęczyk"), QStringLiteral("Anna Kowalska"),
                        QStringLiteral("Paweł Nowak"),       QStringLiteral("Ewa Ślusarczyk")};

QString textOf(int round, int part)
{
    if (part % 2 == 0)
        return QStringLiteral("Zażółć gęślą jaźń — spotkanie o %1:00, proszę o potwierdzenie").arg(round % 24);
    return QStringLiteral("Status of ticket %1 changed, see the queue").arg(round);
}

// 1 to 3.6 kB of text.
QString longText(int round)
{
    QString text;
    const QString sentence = QStringLiteral("Źródło zgłoszenia: klient z Łodzi, rozmowa przekazana do działu. ");
    const int bytes = 1000 + (round * 263) % 2600;
    while (text.toUtf8().size() < bytes)
        text += sentence;
    return text;
}

class Load {
public:
    Load(test::PbxSimFixture &sim, test::DesktopApp &app)
        : m_sim(sim)
        , m_app(app)
    {
    }

    // Colleagues and one direct conversation with each.
    bool prepare()
    {
        m_sim.control("POST", QStringLiteral("/_sim/chat/limits"), {{"editWindowSeconds", 1e9}});
        for (int i = 0; i < names.size(); ++i) {
            const QString number = QString::number(311 + i);
            if (m_sim
                    .control("POST", QStringLiteral("/_sim/employees"), {{"number", number}, {"displayName", names[i]}})
                    .status
                != 200)
                return false;
            const QJsonObject said = m_sim
                                         .control("POST", QStringLiteral("/_sim/chat/say"),
                                                  {{"number", number}, {"to", m_sim.number()}, {"text", "Dzień dobry"}})
                                         .json()
                                         .toObject();
            const QString conversation = said.value("conversationId").toString();
            if (conversation.isEmpty())
                return false;
            m_colleagues << number;
            m_conversations << conversation;
        }
        return true;
    }

    ChatController &chat() { return m_app.scene->scope.read(chatControllerProvider); }

    // One round: messages in three conversations (the open one among them), one long message, an edit
    // and a reaction on the open conversation's newest long message, and from time to time a switch.
    // Returns the change log's sequence after it, or -1 when the simulator refused something.
    qint64 round(int n)
    {
        const int open = m_open;
        qint64 last = -1;
        for (int k = 0; k < 3; ++k) {
            const int c = (open + k * 2) % m_conversations.size();
            const QJsonObject burst = m_sim
                                          .control("POST", QStringLiteral("/_sim/chat/burst"),
                                                   {{"number", m_colleagues[c]},
                                                    {"conversationId", m_conversations[c]},
                                                    {"count", 5},
                                                    {"text", textOf(n, k)}})
                                          .json()
                                          .toObject();
            last = burst.value("lastSeq").toInteger(-1);
        }
        const QString path = QStringLiteral("/chat/conversations/%1/messages").arg(m_conversations[open]);
        const QJsonObject sent =
            act(m_colleagues[open], "POST", path,
                {{"clientMessageId", QUuid::createUuid().toString(QUuid::WithoutBraces)}, {"text", longText(n)}});
        const QString id = sent.value("id").toString();
        if (id.isEmpty())
            return -1;
        act(m_colleagues[open], "PATCH", path + u'/' + id,
            {{"text", longText(n + 1) + QStringLiteral(" (poprawione)")}});
        act(m_sim.number(), "PUT", path + u'/' + id + QStringLiteral("/reactions/agree"), {});
        const QJsonObject closing = m_sim
                                        .control("POST", QStringLiteral("/_sim/chat/burst"),
                                                 {{"number", m_colleagues[open]},
                                                  {"conversationId", m_conversations[open]},
                                                  {"count", 1},
                                                  {"text", textOf(n, 1)}})
                                        .json()
                                        .toObject();
        last = closing.value("lastSeq").toInteger(-1);
        // Most stays are a few rounds; every tenth is long, so that one conversation stays open while
        // hundreds of messages arrive in it.
        if (++m_stay >= (switches % 10 == 9 ? 40 : 4))
            switchConversation(n);
        return last;
    }

    void openFirst() { m_app.router().go(QStringLiteral("/chat/c/") + m_conversations[m_open]); }

    int switches = 0;

private:
    QJsonObject act(const QString &number, const QByteArray &method, const QString &path, const QJsonObject &body)
    {
        return m_sim
            .control("POST", QStringLiteral("/_sim/chat/act"),
                     {{"number", number}, {"method", QString::fromLatin1(method)}, {"path", path}, {"body", body}})
            .json()
            .toObject();
    }

    void switchConversation(int n)
    {
        // Every fifth switch passes through another area first.
        if (switches % 5 == 4)
            m_app.router().go(QStringLiteral("/history"));
        m_open = (m_open + 1 + n % 3) % m_conversations.size();
        m_app.router().go(QStringLiteral("/chat/c/") + m_conversations[m_open]);
        ++switches;
        m_stay = 0;
    }

    test::PbxSimFixture &m_sim;
    test::DesktopApp &m_app;
    QStringList m_colleagues;
    QStringList m_conversations;
    int m_open = 0;
    int m_stay = 0;
};

void printFigures(const char *moment, qint64 events, int rounds, const Memory &memory, const bench::Span &span)
{
    std::printf("chat_memory: %-6s %6lld events: RSS %7.1f MB, private %7.1f MB; %6.1f s elapsed, UI thread %6.1f s, "
                "process %6.1f s; application time %.0f min\n",
                moment, static_cast<long long>(events), memory.rssMb, memory.privateMb, span.wallMs() / 1000,
                span.threadMs() / 1000, span.processMs() / 1000, double(rounds * appTimePerRound.count()) / 60);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    (void)loadPbxFonts();
    QList<QByteArray> numbers;
    bool keepRenderer = false;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--keep-renderer")
            keepRenderer = true;
        else
            numbers << QByteArray(argv[i]);
    }
    const qint64 measured = numbers.size() > 0 ? numbers[0].toLongLong() : 30000;
    const qint64 warmUpEvents = numbers.size() > 1 ? numbers[1].toLongLong() : 5000;
    if (measured < 2 * reportEvery) {
        std::printf("chat_memory: measure at least %lld events\n", static_cast<long long>(2 * reportEvery));
        return 2;
    }

    test::PbxSimFixture sim;
    if (!sim.start()) {
        std::printf("chat_memory: the simulator did not start: %s\n", qPrintable(sim.errorString()));
        return 1;
    }
    test::DesktopApp app;
    Load load(sim, app);
    if (!load.prepare()) {
        std::printf("chat_memory: the colleagues and their conversations could not be made\n");
        return 1;
    }
    app.begin(sim);
    if (!keepRenderer) {
        auto *renewal = new SceneGraphRenewal(app.scene->view, *app.scene->clock);
        QObject::connect(&app.router(), &AppRouter::locationChanged, renewal, &SceneGraphRenewal::sceneChanged);
    }
    load.openFirst();
    std::printf("chat_memory: the desktop window on the \"%s\" platform, %lld events measured after %lld of "
                "warm-up, the renderer %s\n",
                qPrintable(QGuiApplication::platformName()), static_cast<long long>(measured),
                static_cast<long long>(warmUpEvents), keepRenderer ? "kept" : "renewed");

    // Each round's events are applied before the next round is written: the load is steady, not a
    // backlog.
    ChatController &chat = load.chat();
    const auto applied = [&] { return chat.lastAppliedSeq().value_or(0); };
    if (!QTest::qWaitFor([&] { return applied() > 0; }, 60000)) {
        std::printf("chat_memory: the chat never went live\n");
        return 1;
    }
    const qint64 first = applied();
    qint64 startAt = -1;
    int startRound = 0;
    Memory start;
    Memory middle;
    bench::Span span;
    qint64 nextReport = 0;
    bool middlePrinted = false;
    for (int n = 0;; ++n) {
        const qint64 target = load.round(n);
        if (target < 0) {
            std::printf("chat_memory: the simulator refused a change in round %d\n", n);
            return 1;
        }
        if (!QTest::qWaitFor([&] { return applied() >= target; }, 60000)) {
            std::printf("chat_memory: event %lld never arrived (applied %lld)\n", static_cast<long long>(target),
                        static_cast<long long>(applied()));
            return 1;
        }
        // A few frames of the window between rounds, as the user looks at it; the application's own
        // time runs on, so that what it does by the clock (presence, the directory, typing, expiries)
        // happens as in a working day.
        QTest::qWait(20);
        app.scene->clock->advance(appTimePerRound);
        const qint64 events = applied() - first;
        if (startAt < 0 && events >= warmUpEvents) {
            startAt = events;
            start = memoryNow();
            span.restart();
            nextReport = reportEvery;
            startRound = n;
            printFigures("start", 0, 0, start, span);
            continue;
        }
        if (startAt < 0)
            continue;
        const qint64 since = events - startAt;
        if (since >= nextReport) {
            const Memory now = memoryNow();
            if (!middlePrinted && since >= measured / 2) {
                middle = now;
                middlePrinted = true;
                printFigures("middle", since, n - startRound, now, span);
            } else if (since < measured) {
                printFigures("", since, n - startRound, now, span);
            }
            nextReport += reportEvery;
        }
        if (since >= measured) {
            const Memory end = memoryNow();
            printFigures("end", since, n - startRound, end, span);
            const double perTen = (end.rssMb - start.rssMb) * 10000.0 / double(since);
            const double privatePerTen = (end.privateMb - start.privateMb) * 10000.0 / double(since);
            const double lateHalf = (end.rssMb - middle.rssMb) * 10000.0 / double(since / 2);
            std::printf(
                "chat_memory: %d conversation switches; growth after the warm-up per 10,000 events: RSS %.1f MB, "
                "private %.1f MB; in the second half RSS %.1f MB (goal: within 5 MB) %s\n",
                load.switches, perTen, privatePerTen, lateHalf,
                perTen <= 5.0 && privatePerTen <= 5.0 ? "met" : "MISSED");
            break;
        }
    }
    return 0;
}
