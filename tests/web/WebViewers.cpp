// Viewers for measuring the web view: N WebSocket connections to a running program's clock, each
// doing what the page does on the network (a round of five time exchanges when it connects and every
// 30 s after) without drawing anything, so that only the server's side of the cost is measured.
//
//   tarnwick-web-viewers COUNT PORT [SECONDS]
//
// Prints how many connected and what they received when it ends (after SECONDS, or on SIGTERM).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWebSocket>

#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct Viewer {
    QWebSocket socket;
    int exchanges = 0;
    long messages = 0;
    bool open = false;
    bool retrying = false;
};

QElapsedTimer sinceStart;

void exchange(Viewer& v)
{
    v.socket.sendTextMessage(QStringLiteral(R"({"type":"sync","client":%1})")
                                 .arg(double(sinceStart.nsecsElapsed()) / 1e6, 0, 'f', 4));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: tarnwick-web-viewers COUNT PORT [SECONDS]\n");
        return 2;
    }
    const int count = std::atoi(argv[1]);
    const int port = std::atoi(argv[2]);
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 0;
    sinceStart.start();
    std::signal(SIGTERM, [](int) { QCoreApplication::quit(); });
    std::signal(SIGINT, [](int) { QCoreApplication::quit(); });

    std::vector<std::unique_ptr<Viewer>> viewers;
    for (int i = 0; i < count; ++i) {
        auto v = std::make_unique<Viewer>();
        Viewer* raw = v.get();
        QObject::connect(&raw->socket, &QWebSocket::connected, [raw] {
            raw->open = true;
            raw->exchanges = 0;
            exchange(*raw);
        });
        QObject::connect(&raw->socket, &QWebSocket::textMessageReceived, [raw](const QString& text) {
            ++raw->messages;
            if (text.contains(QLatin1String("\"type\":\"sync\"")) && ++raw->exchanges < 5) exchange(*raw);
        });
        // The program may not be listening yet, and a viewer that loses its connection comes back,
        // as the page does.
        const QUrl url(QStringLiteral("ws://127.0.0.1:%1/clock").arg(port));
        const auto retry = [raw, url] {
            raw->open = false;
            if (raw->retrying) return;
            raw->retrying = true;
            QTimer::singleShot(500, [raw, url] {
                raw->retrying = false;
                raw->socket.open(url);
            });
        };
        QObject::connect(&raw->socket, &QWebSocket::disconnected, retry);
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
        QObject::connect(&raw->socket, &QWebSocket::errorOccurred, retry);
#else
        // Qt 6.4's QWebSocket has only the overloaded signal (6.5 renamed it, 6.8 deprecates it).
        QObject::connect(&raw->socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), retry);
#endif
        raw->socket.open(url);
        viewers.push_back(std::move(v));
    }
    QTimer rounds;
    QObject::connect(&rounds, &QTimer::timeout, [&] {
        for (auto& v : viewers)
            if (v->open) {
                v->exchanges = 0;
                exchange(*v);
            }
    });
    rounds.start(30'000);
    if (seconds > 0) QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    QCoreApplication::exec();

    int open = 0;
    long messages = 0;
    for (const auto& v : viewers) {
        open += v->socket.state() == QAbstractSocket::ConnectedState;
        messages += v->messages;
    }
    std::printf("viewers %d of %d connected, %ld messages received in all\n", open, count, messages);
    return open == count ? 0 : 1;
}
