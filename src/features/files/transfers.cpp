#include "features/files/transfers.h"

#include <algorithm>

namespace vq {

const Transfer *TransferController::find(const QString &id) const
{
    const auto it =
        std::find_if(m_transfers.begin(), m_transfers.end(), [&id](const Transfer &t) { return t.id == id; });
    return it == m_transfers.end() ? nullptr : &*it;
}

void TransferController::publish(QList<Transfer> transfers)
{
    m_transfers = std::move(transfers);
    Q_EMIT changed();
}

void TransferController::retry(const QString &) { }

void TransferController::dismiss(const QString &id)
{
    if (!find(id))
        return;
    QList<Transfer> next = m_transfers;
    next.removeIf([&id](const Transfer &t) { return t.id == id; });
    publish(std::move(next));
}

void TransferController::cancel(const QString &id) { dismiss(id); }

const Provider<TransferController> transferControllerProvider{
    "transferControllerProvider", [](Scope &) { return std::make_shared<TransferController>(); }};

} // namespace vq
