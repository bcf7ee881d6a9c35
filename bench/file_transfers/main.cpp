// How much memory the client takes to move a large file: a 512 MiB file is uploaded through the
// transfer queue to the PBX simulator (4 MiB chunks) and downloaded again, on the real store and
// folders. Printed: the time of each way, and the growth of the process's peak resident memory over
// what it held before the first transfer. Goal: less than 64 MiB of growth (the file is never held
// whole; the simulator itself holds it in memory, in its own process). Beside each way's time, the
// processor time of the UI thread and of this process (the simulator's own is not counted).

#include "../cpu_time.h"
#include "core/testing/wait_for.h"
#include "features/chat/data/chat_records.h"
#include "pbx_sim_fixture.h"
#include "transfer_rig.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace vq;

namespace {

constexpr qint64 fileBytes = qint64(512) * 1024 * 1024;

// A value of /proc/self/status in KiB ("VmRSS", "VmHWM").
qint64 statusKib(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qsizetype(qstrlen(key)) + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

bool waitUntil(const std::function<bool()> &done) { return QTest::qWaitFor(done, 30 * 60 * 1000); }

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    test::PbxSimFixture sim;
    if (!sim.start()) {
        std::fprintf(stderr, "the simulator did not start: %s\n", qPrintable(sim.errorString()));
        return 1;
    }
    sim.control("POST", QStringLiteral("/_sim/files/uploads"), {{"chunkBytes", 4194304}});
    sim.control("POST", QStringLiteral("/_sim/files/space"), {{"id", "sp-personal"}, {"quotaBytes", 4294967296.0}});
    const QString token = sim.issueSession(sim.number());
    ApiClientOptions options;
    options.baseUrl = sim.apiUrl();
    options.transport = std::make_shared<NetworkTransport>(sim.pinnedSslConfiguration());
    options.token = [token]() -> Task<std::optional<QString>> { co_return std::optional<QString>(token); };

    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("big.bin"));
    {
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        for (qint64 written = 0; written < fileBytes; written += block.size()) {
            for (qsizetype i = 0; i < block.size(); ++i)
                block[i] = char((written / block.size() + i * 31) % 251);
            file.write(block);
        }
    }

    test::TransferRig rig(ApiClient(options), dir.path(), std::make_shared<SystemClock>());
    auto status = test::filesOn();
    status.limits.maxFileBytes = fileBytes;
    rig.start(status);
    const qint64 before = statusKib("VmRSS");

    FileSpace space;
    space.id = QStringLiteral("sp-personal");
    space.quotaBytes = 4294967296;
    bench::Span span;
    const std::optional<Transfer> upload =
        testing::waitFor(rig.transfers->upload({source, "big.bin", fileBytes, "application/octet-stream"}, space));
    if (!upload || !waitUntil([&] {
            const Transfer *t = rig.transfers->find(upload->id);
            return t && t->status == TransferJobStatus::done;
        }))
        return 1;
    const bench::Figures up = bench::figuresOf(span);
    span.restart();
    const QString nodeId = *rig.transfers->find(upload->id)->nodeId;

    testing::waitFor(
        rig.transfers->download({nodeId, "big.bin", fileBytes, "application/octet-stream", false}, 1, false));
    const QString downloadId = rig.transfers->transfers().last().id;
    if (!waitUntil([&] {
            const Transfer *t = rig.transfers->find(downloadId);
            return t && t->status == TransferJobStatus::done;
        }))
        return 1;
    const bench::Figures down = bench::figuresOf(span);
    const qint64 peak = statusKib("VmHWM");
    const qint64 growthKib = peak - before;
    std::printf("upload of 512 MiB: %.0f ms (CPU: UI thread %.0f ms, process %.0f ms)\n", up.wall, up.thread,
                up.process);
    std::printf("download of 512 MiB: %.0f ms (CPU: UI thread %.0f ms, process %.0f ms)\n", down.wall, down.thread,
                down.process);
    std::printf("peak memory growth: %.1f MiB (goal: under 64 MiB) %s\n", double(growthKib) / 1024.0,
                growthKib < 64 * 1024 ? "ok" : "OVER");
    rig.transfers.reset();
    return growthKib < 64 * 1024 ? 0 : 2;
}
