#pragma once
// The upload and download jobs of the shared files, as a list others watch: the chat's outbox waits for
// the uploads of its attachments here and dismisses, retries or cancels them. The jobs themselves (the
// chunked uploads that survive a restart) arrive with the shared files; until then the list stays
// empty, so an attachment that names only an upload job finds none.

#include "core/scope/scope.h"
#include "features/files/files_records.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace vq {

class TransferController : public QObject {
    Q_OBJECT
public:
    const QList<Transfer> &transfers() const { return m_transfers; }
    const Transfer *find(const QString &id) const;

    // Queues a failed job again that still has its local file.
    virtual void retry(const QString &id);
    // Removes the job from the list and forgets it; nothing for an unknown id.
    virtual void dismiss(const QString &id);
    // Stops the job, removes it and its local copy, and undoes what it did on the PBX.
    virtual void cancel(const QString &id);

Q_SIGNALS:
    // Any job changed, came or went.
    void changed();

protected:
    void publish(QList<Transfer> transfers);

private:
    QList<Transfer> m_transfers;
};

// The list of the current jobs; empty until the shared files bring their transfers.
extern const Provider<TransferController> transferControllerProvider;

} // namespace vq
