#pragma once
// The dependency and state container.
//
// Every service, controller and piece of shared state is one top-level provider, declared once
// (usually in the header of the thing it provides):
//
//     inline const vq::Provider<AuthController> authControllerProvider{
//         "authControllerProvider", [](vq::Scope &scope) { return std::make_shared<AuthController>(scope); }};
//
// A provider's value is created on its first read and kept for the life of the scope, unless the
// provider is declared with Lifetime::DisposeWhenUnused: then it lives while at least one Watch holds
// it, and is dropped on the next turn of the event loop after the last Watch went away (a bare read
// without a watch keeps it until that turn too).
//
// Reading once versus observing: read() hands out the value; watch() also keeps it alive. Values that
// change are QObjects with a change signal (controllers emit stateChanged(), Observable<T> emits
// changed()); observers connect to that signal.
//
// Keyed families (ProviderFamily) give one value per key. Overrides replace a provider's factory for
// the whole scope; the entry point overrides exactly one.
//
// QML reaches the scope through the engine that creates its singletons: the owner of an engine
// attaches the scope to it (attach), and a singleton's create() reads Scope::of(engine). There is no
// process-wide scope.
//
// Everything here runs on the UI thread (checked in debug builds); there are no locks.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace vq {

class Scope;

enum class Lifetime { Keep, DisposeWhenUnused };

namespace detail {
struct ProviderInfo {
    const char *name;
    Lifetime lifetime;
};
} // namespace detail

template <typename T>
class Provider {
public:
    using Factory = std::function<std::shared_ptr<T>(Scope &)>;

    Provider(const char *name, Factory factory, Lifetime lifetime = Lifetime::Keep)
        : m_info{name, lifetime}
        , m_factory(std::move(factory))
    {
    }
    Provider(const Provider &) = delete;
    Provider &operator=(const Provider &) = delete;

    const char *name() const { return m_info.name; }
    Lifetime lifetime() const { return m_info.lifetime; }
    const Factory &factory() const { return m_factory; }
    const detail::ProviderInfo *id() const { return &m_info; }

private:
    detail::ProviderInfo m_info;
    Factory m_factory;
};

template <typename T, typename Key>
class ProviderFamily;

template <typename T, typename Key>
struct FamilyMember {
    const ProviderFamily<T, Key> *family;
    Key key;
};

// A keyed family: family(key) names the member for that key; each member is created on its first
// read with the factory given the key.
template <typename T, typename Key>
class ProviderFamily {
public:
    using Factory = std::function<std::shared_ptr<T>(Scope &, const Key &)>;

    ProviderFamily(const char *name, Factory factory, Lifetime lifetime = Lifetime::DisposeWhenUnused)
        : m_info{name, lifetime}
        , m_factory(std::move(factory))
    {
    }
    ProviderFamily(const ProviderFamily &) = delete;
    ProviderFamily &operator=(const ProviderFamily &) = delete;

    FamilyMember<T, Key> operator()(Key key) const { return FamilyMember<T, Key>{this, std::move(key)}; }

    const char *name() const { return m_info.name; }
    Lifetime lifetime() const { return m_info.lifetime; }
    const Factory &factory() const { return m_factory; }
    const detail::ProviderInfo *id() const { return &m_info; }

private:
    detail::ProviderInfo m_info;
    Factory m_factory;
};

// Turns a family key into the bytes that identify it inside the scope.
inline QByteArray scopeKey(const QString &key) { return key.toUtf8(); }
inline QByteArray scopeKey(const QByteArray &key) { return key; }
template <typename I>
    requires std::is_integral_v<I>
QByteArray scopeKey(I key)
{
    return QByteArray::number(static_cast<qlonglong>(key));
}

class ScopeError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// Keeps a provider's value alive while it exists.
template <typename T>
class Watch {
public:
    Watch() = default;
    T *get() const { return m_value.get(); }
    T *operator->() const { return m_value.get(); }
    T &operator*() const { return *m_value; }
    explicit operator bool() const { return bool(m_value); }

private:
    friend class Scope;
    Watch(std::shared_ptr<T> value, std::shared_ptr<void> lease)
        : m_value(std::move(value))
        , m_lease(std::move(lease))
    {
    }
    std::shared_ptr<T> m_value;
    std::shared_ptr<void> m_lease;
};

class Scope {
public:
    class Overrides {
    public:
        template <typename T>
        Overrides &add(const Provider<T> &provider, typename Provider<T>::Factory factory)
        {
            m_factories[provider.id()] = [factory = std::move(factory)](Scope &scope) -> std::shared_ptr<void> {
                return factory(scope);
            };
            return *this;
        }
        template <typename T>
        Overrides &addValue(const Provider<T> &provider, std::shared_ptr<T> value)
        {
            return add(provider, [value](Scope &) { return value; });
        }

    private:
        friend class Scope;
        std::map<const detail::ProviderInfo *, std::function<std::shared_ptr<void>(Scope &)>> m_factories;
    };

    explicit Scope(Overrides overrides = {});
    ~Scope();
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;

    // Makes this scope the one of host (a QML engine): of(host) finds it until this scope ends.
    void attach(QObject &host);
    // The scope attached to host; throws ScopeError when none is (or it ended).
    static Scope &of(const QObject &host);

    template <typename T>
    T &read(const Provider<T> &provider)
    {
        return *static_cast<T *>(obtain(provider.id(), {}, [&](Scope &s) { return factoryFor(provider)(s); }).get());
    }
    template <typename T, typename Key>
    T &read(const FamilyMember<T, Key> &member)
    {
        return *static_cast<T *>(obtainMember(member).get());
    }
    template <typename T, typename Key>
    T &read(const ProviderFamily<T, Key> &family, const Key &key)
    {
        return read(family(key));
    }

    template <typename T>
    Watch<T> watch(const Provider<T> &provider)
    {
        auto value = obtain(provider.id(), {}, [&](Scope &s) { return factoryFor(provider)(s); });
        return Watch<T>(std::static_pointer_cast<T>(value), lease(provider.id(), {}));
    }
    // Shares the value itself, for what must stay usable as long as it is held (a clock a request in
    // flight reads, storage a running task writes), even past the end of the scope.
    template <typename T>
    std::shared_ptr<T> share(const Provider<T> &provider)
    {
        return std::static_pointer_cast<T>(obtain(provider.id(), {}, [&](Scope &s) { return factoryFor(provider)(s); }));
    }

    template <typename T, typename Key>
    Watch<T> watch(const ProviderFamily<T, Key> &family, const Key &key)
    {
        auto value = obtainMember(family(key));
        return Watch<T>(std::static_pointer_cast<T>(value), lease(family.id(), scopeKey(key)));
    }

    // Whether a value exists now (does not create it).
    template <typename T>
    bool exists(const Provider<T> &provider) const
    {
        return m_entries.count({provider.id(), {}}) > 0;
    }

    // Drops the current value; the next read creates a new one.
    template <typename T>
    void invalidate(const Provider<T> &provider)
    {
        drop({provider.id(), {}});
    }
    template <typename T, typename Key>
    void invalidate(const ProviderFamily<T, Key> &family, const Key &key)
    {
        drop({family.id(), scopeKey(key)});
    }

private:
    using EntryId = std::pair<const detail::ProviderInfo *, QByteArray>;
    struct Entry {
        std::shared_ptr<void> value;
        int watchers = 0;
        quint64 serial = 0;
    };

    template <typename T>
    typename Provider<T>::Factory factoryFor(const Provider<T> &provider)
    {
        auto it = m_overrides.m_factories.find(provider.id());
        if (it == m_overrides.m_factories.end())
            return provider.factory();
        auto f = it->second;
        return [f](Scope &s) { return std::static_pointer_cast<T>(f(s)); };
    }

    template <typename T, typename Key>
    std::shared_ptr<void> obtainMember(const FamilyMember<T, Key> &member)
    {
        const auto *family = member.family;
        return obtain(family->id(), scopeKey(member.key),
                      [&](Scope &s) { return std::shared_ptr<void>(family->factory()(s, member.key)); });
    }

    std::shared_ptr<void> obtain(const detail::ProviderInfo *info, const QByteArray &key,
                                 const std::function<std::shared_ptr<void>(Scope &)> &create);
    std::shared_ptr<void> lease(const detail::ProviderInfo *info, const QByteArray &key);
    void release(const EntryId &id, quint64 serial);
    void scheduleDisposal(const EntryId &id, quint64 serial);
    void drop(const EntryId &id);

    Overrides m_overrides;
    std::map<EntryId, Entry> m_entries;
    std::vector<EntryId> m_creationOrder;
    std::vector<EntryId> m_creating;
    quint64 m_nextSerial = 1;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::vector<QPointer<QObject>> m_anchors;
};

} // namespace vq
