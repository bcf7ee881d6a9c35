#pragma once
// A value that announces its changes: the provider form of a plain piece of shared state
// (for example whether the application is in the foreground).

#include <QObject>

#include <utility>

namespace vq {

class ObservableBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void changed();
};

template <typename T>
class Observable : public ObservableBase {
public:
    explicit Observable(T initial = T{})
        : m_value(std::move(initial))
    {
    }
    const T &value() const { return m_value; }
    // Emits changed() only when the value really changes.
    void set(T value)
    {
        if (value == m_value)
            return;
        m_value = std::move(value);
        Q_EMIT changed();
    }

private:
    T m_value;
};

// Immutable state records derive from this to get copyWith: a copy changed by one function.
//     auto next = state.copyWith([](PhoneState &s) { s.muted = true; });
template <typename Self>
struct CopyWith {
    template <typename F>
    Self copyWith(F &&change) const
    {
        Self copy = static_cast<const Self &>(*this);
        std::forward<F>(change)(copy);
        return copy;
    }
    // Lets a record default its own comparison.
    bool operator==(const CopyWith &) const = default;
};

} // namespace vq
