#pragma once
// Cancels a running request from outside. One token may cancel several requests.

#include <QObject>

#include <memory>

namespace vq {

class CancelToken : public QObject {
    Q_OBJECT
public:
    static std::shared_ptr<CancelToken> create() { return std::make_shared<CancelToken>(); }

    bool isCanceled() const { return m_canceled; }
    void cancel()
    {
        if (m_canceled)
            return;
        m_canceled = true;
        Q_EMIT canceled();
    }

Q_SIGNALS:
    void canceled();

private:
    bool m_canceled = false;
};

} // namespace vq
