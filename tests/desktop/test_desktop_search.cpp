// The global search's matching: at most five conversations by name and five colleagues by name or
// number, in list order, never the user; and the count's words in both languages.
#include "desktop/search/desktop_search.h"
#include "l10n/app_localizations.h"

#include <QTest>

using namespace vq;

namespace {

// The title stays unset, so the name is carried only by the peer and the id.
Conversation direct(const QString &name, const QString &number = QString())
{
    Conversation c;
    c.id = name;
    c.kind = ConversationKind::direct;
    ActorRef peer;
    peer.displayName = name;
    // With no number given the label stays as ActorRef makes it, rather than being set to an empty
    // string.
    if (!number.isEmpty())
        peer.numberLabel = number;
    c.peer = peer;
    return c;
}

Conversation group(const QString &title)
{
    Conversation c;
    c.id = title;
    c.kind = ConversationKind::group;
    c.title = title;
    return c;
}

TeamMember member(const QString &name, const QString &number, bool self = false)
{
    TeamMember m;
    m.displayName = name;
    m.primaryNumber = number;
    m.self = self;
    return m;
}

// Turns each result into one prefixed string, so a single comparison checks kind, order and number
// of results together.
QStringList names(const QList<DesktopSearchResult> &results)
{
    QStringList out;
    for (const DesktopSearchResult &r : results) {
        // Whatever is not a conversation is read as a person; std::get throws if the variant ever
        // holds a third kind.
        if (const auto *c = std::get_if<ConversationResult>(&r))
            out << QStringLiteral("c:") + c->conversation.displayName();
        else
            out << QStringLiteral("p:") + std::get<PersonResult>(r).member.displayName;
    }
    return out;
}

} // namespace

class DesktopSearchTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fiveAndFive()
    {
        QList<Conversation> conversations;
        for (int i = 1; i <= 7; ++i)
            conversations << direct(QStringLiteral("Anna %1").arg(i));
        // At index 2 Piotr stands between Anna 2 and Anna 3. He has no "a" in his name, so the
        // limit of five must count matches: taking the first five rows and filtering them would
        // give only four Annas.
        conversations.insert(2, direct(QStringLiteral("Piotr")));
        // The user heads the list and "Adam" matches the query, so counting this row towards the
        // five would cost Marta 5 her place.
        QList<TeamMember> team{member(QStringLiteral("Adam Self"), QStringLiteral("201"), true)};
        for (int i = 1; i <= 9; ++i)
            team << member(QStringLiteral("Marta %1").arg(i), QStringLiteral("3%1").arg(i));
        const QList<DesktopSearchResult> results = desktopSearch(QStringLiteral("a"), conversations, team);
        QCOMPARE(names(results),
                 (QStringList{"c:Anna 1", "c:Anna 2", "c:Anna 3", "c:Anna 4", "c:Anna 5", "p:Marta 1", "p:Marta 2",
                              "p:Marta 3", "p:Marta 4", "p:Marta 5"}));
    }

    void matching_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("blank") << "   " << QStringList{};
        // "self" occurs only in the user's own name, Ewa Self.
        QTest::newRow("the user never") << "self" << QStringList{};
        QTest::newRow("a colleague by number") << "202" << QStringList{"p:Ewa Nowak"};
        // 600 begins the number of the peer in the direct conversation, and no colleague's number
        // contains it, so any result would come from the conversation's number.
        QTest::newRow("a direct conversation not by number") << "600" << QStringList{};
        QTest::newRow("a group by its title") << "5" << QStringList{"c:Team 5"};
        // The small "ł" has to match the capital "Ł". The same person is found twice, with the
        // conversation ahead of the colleague.
        QTest::newRow("folded") << QString::fromUtf8(
            "łuk") << QStringList{QString::fromUtf8("c:Łukasz Wrona"), QString::fromUtf8("p:Łukasz Wrona")};
    }
    void matching()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, found);
        const QList<Conversation> conversations{direct(QString::fromUtf8("Łukasz Wrona"), QStringLiteral("600100200")),
                                                group(QStringLiteral("Team 5"))};
        const QList<TeamMember> team{member(QStringLiteral("Ewa Self"), QStringLiteral("201"), true),
                                     member(QStringLiteral("Ewa Nowak"), QStringLiteral("202")),
                                     member(QString::fromUtf8("Łukasz Wrona"), QStringLiteral("203"))};
        QCOMPARE(names(desktopSearch(query, conversations, team)), found);
    }

    // Polish needs three forms where English has two: 1 wynik, 3 wyniki, 5 wyników.
    void countWords_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("words");
        QTest::newRow("en 1") << "en" << 1 << "1 result";
        QTest::newRow("en 5") << "en" << 5 << "5 results";
        QTest::newRow("pl 1") << "pl" << 1 << "1 wynik";
        QTest::newRow("pl 3") << "pl" << 3 << "3 wyniki";
        QTest::newRow("pl 5") << "pl" << 5 << QString::fromUtf8("5 wyników");
    }
    void countWords()
    {
        QFETCH(QString, language);
        QFETCH(int, n);
        QFETCH(QString, words);
        QCOMPARE(lookupAppLocalizations(language).plural(u"desktopSearchResults", n), words);
    }
};

// Nothing here needs a window, so the test runs on a QCoreApplication without a display.
QTEST_GUILESS_MAIN(DesktopSearchTest)
#include "test_desktop_search.moc"
