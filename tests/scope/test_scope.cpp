/*
 * Builds values through providers in short-lived scopes and checks when each is created, shared,
 * replaced and destroyed. The providers are constants at namespace level and hold no values
 * themselves: a value belongs to the scope that was asked, so each test starts with a new one.
 * Lifetimes are seen from outside, through counters and a log that the values update in their
 * constructors and destructors. Disposal of an unused value waits for the event loop, which is why
 * several tests process events between dropping a value and counting.
 */
#include "core/scope/observable.h"
#include "core/scope/scope.h"

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using namespace vq;

namespace {

// The counts are static, so they add up over all scopes; init() sets them back to zero before each
// test.
struct Counter {
    static inline int created = 0;
    static inline int destroyed = 0;
    int value = 0;
    Counter() { ++created; }
    ~Counter() { ++destroyed; }
};

const Provider<Counter> keptProvider{"keptProvider", [](Scope &) { return std::make_shared<Counter>(); }};
const Provider<Counter> transientProvider{"transientProvider", [](Scope &) { return std::make_shared<Counter>(); },
                                          Lifetime::DisposeWhenUnused};
// Reading another provider inside the factory makes the result depend on it: with a kept value of
// 21 this builds 42.
const Provider<int> doubledProvider{"doubledProvider", [](Scope &s) {
                                        return std::make_shared<int>(s.read(keptProvider).value * 2);
                                    }};
const ProviderFamily<QString, int> nameFamily{"nameFamily", [](Scope &, const int &key) {
                                                  return std::make_shared<QString>(QString::number(key));
                                              }};
// The two factories name each other, so one must be declared before it is defined. A const at
// namespace level needs extern for that.
extern const Provider<int> loopA;
extern const Provider<int> loopB;
const Provider<int> loopA{"loopA", [](Scope &s) { return std::make_shared<int>(s.read(loopB)); }};
const Provider<int> loopB{"loopB", [](Scope &s) { return std::make_shared<int>(s.read(loopA)); }};

void reset() { Counter::created = Counter::destroyed = 0; }

// Values that write their name to a log as they go, in the order they go.
QStringList disposals;
struct Named {
    QString name;
    explicit Named(QString n)
        : name(std::move(n))
    {
    }
    ~Named() { disposals << name; }
};
const Provider<Named> baseProvider{"baseProvider", [](Scope &) { return std::make_shared<Named>("base"); }};
// The value read from baseProvider is dropped; the read is there to record that middle was built
// from base, which sets the order of disposal.
const Provider<Named> middleProvider{"middleProvider", [](Scope &s) {
                                         s.read(baseProvider);
                                         return std::make_shared<Named>("middle");
                                     }};
const Provider<Named> topProvider{"topProvider", [](Scope &s) {
                                      s.read(middleProvider);
                                      return std::make_shared<Named>("top");
                                  }};
const Provider<Named> asideProvider{"asideProvider", [](Scope &) { return std::make_shared<Named>("aside"); }};

} // namespace

class ScopeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { reset(); }

    void createdOnFirstReadAndKept()
    {
        Scope scope;
        QVERIFY(!scope.exists(keptProvider));
        // read() gives a reference to the value held by the scope, so the 21 written here is what
        // the next read and the doubling factory find.
        scope.read(keptProvider).value = 21;
        QCOMPARE(scope.read(keptProvider).value, 21);
        QCOMPARE(scope.read(doubledProvider), 42);
        // Three reads and the one made by doubledProvider share a single Counter.
        QCOMPARE(Counter::created, 1);
        QCoreApplication::processEvents();
        QVERIFY(scope.exists(keptProvider));
    }

    void disposedWhenLastWatchGoes()
    {
        Scope scope;
        {
            auto a = scope.watch(transientProvider);
            auto b = scope.watch(transientProvider);
            // Both watches point at one value, so it has to outlive whichever of them goes first.
            QCOMPARE(a.get(), b.get());
            QCoreApplication::processEvents();
            QCOMPARE(Counter::destroyed, 0);
        }
        QCOMPARE(Counter::destroyed, 0); // not inside the turn that dropped it
        QCoreApplication::processEvents();
        QCOMPARE(Counter::destroyed, 1);
        // A bare read keeps it only until the next turn.
        scope.read(transientProvider);
        QCoreApplication::processEvents();
        QCOMPARE(Counter::destroyed, 2);
    }

    void watchTakenBackInTheSameTurnKeepsTheValue()
    {
        Scope scope;
        // The address is kept because it tells the same object from a new one with equal contents.
        auto *first = &scope.read(transientProvider);
        // The bare read alone would let the value go at the next turn; the watch arrives before
        // that turn and holds it.
        auto w = scope.watch(transientProvider);
        QCoreApplication::processEvents();
        QCOMPARE(w.get(), first);
        QCOMPARE(Counter::destroyed, 0);
    }

    void overrideReplacesFactory()
    {
        Scope::Overrides overrides;
        // The override is keyed by the provider, so providers that read keptProvider get the
        // replaced value as well: 7 here, and 14 from doubledProvider.
        overrides.add(keptProvider, [](Scope &) {
            auto c = std::make_shared<Counter>();
            c->value = 7;
            return c;
        });
        Scope scope(std::move(overrides));
        QCOMPARE(scope.read(keptProvider).value, 7);
        QCOMPARE(scope.read(doubledProvider), 14);
    }

    void familiesKeyByValue()
    {
        Scope scope;
        auto one = scope.watch(nameFamily, 1);
        QCOMPARE(*one, QStringLiteral("1"));
        QCOMPARE(scope.read(nameFamily, 2), QStringLiteral("2"));
        // Calling the family with a key gives a provider for that key. An equal key leads to the
        // value already held, so the addresses match.
        QCOMPARE(&scope.read(nameFamily(1)), one.get());
    }

    void cyclesAreReported()
    {
        Scope scope;
        // loopA reads loopB, which reads loopA again while it is still being built; the scope
        // answers with an exception instead of endless recursion.
        QVERIFY_THROWS_EXCEPTION(ScopeError, scope.read(loopA));
    }

    void disposedInReverseOrderWithScope()
    {
        {
            Scope scope;
            scope.read(doubledProvider);
        }
        // The test never read the Counter directly: it was made for doubledProvider, and the scope
        // still owned and destroyed it.
        QCOMPARE(Counter::destroyed, 1);
        // A value goes before the values it was built from, and the later of two unrelated values first.
        disposals.clear();
        {
            Scope scope;
            scope.read(topProvider);
            scope.read(asideProvider);
        }
        // Reading top completes base, then middle, then top, and aside follows; the log is that
        // order reversed.
        QCOMPARE(disposals, (QStringList{"aside", "top", "middle", "base"}));
    }

    // Each engine finds the scope attached to it, whatever the order in which scopes begin and end.
    void enginesFindTheirScopeWhenScopesEndOutOfOrder()
    {
        QObject firstEngine;
        QObject secondEngine;
        auto first = std::make_unique<Scope>();
        auto second = std::make_unique<Scope>();
        first->attach(firstEngine);
        second->attach(secondEngine);
        first->read(keptProvider).value = 1;
        second->read(keptProvider).value = 2;
        QCOMPARE(Scope::of(firstEngine).read(keptProvider).value, 1);

        // The older scope ends first, then a third begins and the second ends.
        first.reset();
        QVERIFY_THROWS_EXCEPTION(ScopeError, Scope::of(firstEngine));
        QCOMPARE(Scope::of(secondEngine).read(keptProvider).value, 2);
        auto third = std::make_unique<Scope>();
        third->attach(firstEngine);
        second.reset();
        QVERIFY_THROWS_EXCEPTION(ScopeError, Scope::of(secondEngine));
        // The engine that had the first scope now finds the third, whose fresh Counter holds 0 and
        // not the 1 written earlier.
        QCOMPARE(Scope::of(firstEngine).read(keptProvider).value, 0);
        third.reset();
        QVERIFY_THROWS_EXCEPTION(ScopeError, Scope::of(firstEngine));
    }

    void anEngineGoneBeforeItsScopeLeavesNothingBehind()
    {
        auto scope = std::make_unique<Scope>();
        auto engine = std::make_unique<QObject>();
        scope->attach(*engine);
        QCOMPARE(&Scope::of(*engine), scope.get());
        // What ties the engine to the scope is the engine's: it goes with the engine.
        QCOMPARE(engine->children().size(), 1);
        // A QPointer turns null when its object is destroyed, so the tie can be checked after the
        // engine has gone.
        QPointer<QObject> tie = engine->children().first();
        engine.reset();
        QVERIFY(tie.isNull());
        // The scope goes on without it: it is attached to another engine, and when it ends it lets go
        // of that one and touches nothing of the gone one (AddressSanitizer checks the scope's code).
        QObject later;
        QVERIFY_THROWS_EXCEPTION(ScopeError, Scope::of(later));
        scope->attach(later);
        QCOMPARE(&Scope::of(later), scope.get());
        scope.reset();
        QVERIFY(later.children().isEmpty());
        QVERIFY_THROWS_EXCEPTION(ScopeError, Scope::of(later));
    }

    void invalidateRecreates()
    {
        Scope scope;
        scope.read(keptProvider).value = 5;
        scope.invalidate(keptProvider);
        QCOMPARE(scope.read(keptProvider).value, 0);
        // The one destroyed is the old Counter that held 5; its replacement is still alive in the
        // scope.
        QCOMPARE(Counter::destroyed, 1);
    }

    void observableEmitsOnlyOnChange()
    {
        Observable<bool> flag(true);
        QSignalSpy spy(&flag, &ObservableBase::changed);
        // Setting the value already held emits nothing, so of the two calls just the change to
        // false is counted.
        flag.set(true);
        flag.set(false);
        QCOMPARE(spy.count(), 1);
    }
};

QTEST_GUILESS_MAIN(ScopeTest)
#include "test_scope.moc"
