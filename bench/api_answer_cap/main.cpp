// What an answer larger than the REST client keeps costs in memory: a server (a small Python program,
// so that its buffers are not counted) answers one GET with 128 MiB of JSON, without a length and then
// with one, and the client's request fails as too large. Prints the process's peak resident memory
// (VmHWM) before and after each, the time and the error.

#include "../cpu_time.h"
#include "core/api_client.h"
#include "core/testing/wait_for.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <cstdio>

using namespace vq;

namespace {

// Serves GET with 128 MiB of a JSON array in 1 MiB writes; "/announced" also sends its length.
constexpr char server[] = R"(
import http.server, sys
SIZE = 128 * 1024 * 1024
PIECE = b"[" + b"1," * (512 * 1024 - 1) + b"1"
class Big(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *args):
        pass
    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        if self.path.endswith("/announced"):
            self.send_header("Content-Length", str(SIZE))
        self.send_header("Connection", "close")
        self.end_headers()
        try:
            for _ in range(SIZE // len(PIECE)):
                self.wfile.write(PIECE)
        except OSError:
            pass
        self.close_connection = True
s = http.server.HTTPServer(("127.0.0.1", 0), Big)
print(s.server_address[1], flush=True)
s.serve_forever()
)";

qint64 peakKib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(server)});
    if (!python.waitForReadyRead(10000)) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
    const QByteArray port = python.readLine().trimmed();
    ApiClientOptions options;
    options.baseUrl = QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(port) + QStringLiteral("/api");
    ApiClient client(options);

    for (const char *path : {"/v1/arriving", "/v1/announced"}) {
        const qint64 before = peakKib();
        const bench::Span span;
        QString outcome = QStringLiteral("no failure");
        try {
            testing::waitFor(client.get<QJsonValue>(QString::fromLatin1(path), [](const QJsonValue &v) { return v; }));
        } catch (const ApiException &e) {
            outcome = e.code() + QStringLiteral(" (status ") + QString::number(e.statusCode()) + u')';
        }
        std::printf("api_answer_cap: 128 MiB answer %s: %s after %.0f ms (thread CPU %.0f ms); peak RSS %.1f MiB "
                    "before, %.1f MiB after (limit %.0f MiB)\n",
                    path, qPrintable(outcome), span.wallMs(), span.threadMs(), double(before) / 1024,
                    double(peakKib()) / 1024, double(ApiClient::maxJsonAnswerBytes) / (1024 * 1024));
    }
    python.kill();
    python.waitForFinished();
    return 0;
}
