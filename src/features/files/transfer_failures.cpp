// The failure classification of the transfer queue and its retry timer: which failed attempts wait and
// try again by themselves, which fail the job, and the wake-ups that end a wait early.
//
// Rules of this file: a cancelled request puts the job back to queued; no answer, 5xx and 429 make it
// wait; 401 changes nothing (the sign-out it causes empties the queue); every other status fails the
// job with the server's code. A wait grows 2, 4, 8, 16 and then 30 steps of 800 ms with a random spread
// of up to half a step each; a network change, the return to the foreground and the end of a call wake
// the queue and start the steps again. There is one retry timer, cancelled before a new one starts.

#include "features/files/transfers.h"

#include <algorithm>

namespace vq {

namespace {

std::optional<qint64> detailNumber(const ApiException &error, const char *key)
{
    if (!error.details() || !error.details()->isObject())
        return std::nullopt;
    const QJsonValue value = error.details()->toObject().value(QLatin1String(key));
    if (!value.isDouble())
        return std::nullopt;
    return qint64(value.toDouble());
}

} // namespace

// -- failures and waiting ---------------------------------------------------------------------------

void TransferController::classify(const QString &id, const ApiException &error)
{
    const Transfer *job = find(id);
    if (!job)
        return;
    if (error.isCanceled()) {
        replace(job->copyWith([](Transfer &t) { t.status = TransferJobStatus::queued; }), false);
        return;
    }
    const int status = error.statusCode();
    if (status == 0 || status >= 500 || status == 429) {
        wait(id);
        return;
    }
    if (status == 401)
        return;
    fail(id,
         TransferFailure{error.code(), detailNumber(error, "requiredBytes"), detailNumber(error, "availableBytes")});
}

void TransferController::fail(const QString &id, TransferFailure failure)
{
    const Transfer *job = find(id);
    if (!job)
        return;
    replace(job->copyWith([&failure](Transfer &t) {
        t.status = TransferJobStatus::failed;
        t.failure = failure;
    }),
            true);
}

void TransferController::broken(const QString &id, const QString &code)
{
    if (!find(id))
        return;
    if (++m_broken[id] < brokenLimit) {
        wait(id);
        return;
    }
    m_broken.remove(id);
    fail(id, TransferFailure{code});
}

void TransferController::wait(const QString &id)
{
    if (const Transfer *job = find(id))
        replace(job->copyWith([](Transfer &t) { t.status = TransferJobStatus::waiting; }), false);
    if (m_retryTimer)
        m_deps.clock->cancel(*m_retryTimer);
    const qint64 steps = std::min<qint64>(qint64(2) << std::min(m_attempt, 4), 30);
    ++m_attempt;
    const qint64 delay = steps * 800 + qint64(m_deps.random() % quint32(steps * 400));
    m_retryTimer = m_deps.clock->schedule(milliseconds(delay), [this] {
        m_retryTimer.reset();
        tryAgain();
    });
}

void TransferController::tryAgain()
{
    if (m_retryTimer)
        m_deps.clock->cancel(*m_retryTimer);
    m_retryTimer.reset();
    if (!live())
        return;
    QList<Transfer> next = m_transfers;
    bool changedAny = false;
    for (Transfer &t : next) {
        if (t.status == TransferJobStatus::waiting) {
            t.status = TransferJobStatus::queued;
            changedAny = true;
        }
    }
    if (changedAny)
        publish(std::move(next));
    pump();
}

void TransferController::wake()
{
    m_attempt = 0;
    tryAgain();
}

} // namespace vq
