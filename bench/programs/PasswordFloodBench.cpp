// A password-protected server under a flood of wrong guesses: FLOODERS threads
// on 127.0.0.1 send wrong passwords as fast as they are answered, while one
// client on 127.0.0.2, whose password is right, asks for a page again and
// again and measures how long each answer takes. The flood ends after GUESSES
// answers or SECONDS, whichever comes first.
// usage: brevane-bench-password-flood [FLOODERS] [GUESSES] [SECONDS]
// Prints "name: value" lines for bench/password-flood.
#include "LoopbackRequest.h"
#include "components/httpserver/AccessPassword.h"
#include "components/httpserver/HttpServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

class Page : public http::RequestHandler {
public:
    http::Response handle(http::Request &) override
    {
        http::Response r;
        r.status = 200;
        r.body = "ok";
        return r;
    }
};

int ask(const char *source, quint16 port, const QByteArray &authorization)
{
    return loopback::askWithPassword(source, port, authorization, 60000);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int flooders = argc > 1 ? std::max(1, atoi(argv[1])) : 64;
    const int guesses = argc > 2 ? std::max(1, atoi(argv[2])) : 10000;
    const int seconds = argc > 3 ? std::max(1, atoi(argv[3])) : 30;

    Page page;
    http::HttpServer server(&page);
    server.setAccessPassword(std::make_shared<http::AccessPassword>(
        QStringLiteral("bench"), http::AccessPassword::hashPassword(QStringLiteral("right")), QStringLiteral("bench")));
    if (server.start(QStringLiteral("127.0.0.1"), 0, "bench")) {
        std::fprintf(stderr, "cannot start the server\n");
        return 1;
    }
    const quint16 port = server.port();
    // The right client has been let in once before the flood starts.
    if (ask("127.0.0.2", port, "bench:right") != 200) {
        std::fprintf(stderr, "the right password is refused\n");
        return 1;
    }

    std::atomic<int> answered{0}, denied{0}, throttled{0}, refused{0};
    std::atomic<bool> over{false};
    QElapsedTimer flood;
    flood.start();
    std::vector<std::thread> threads;
    for (int i = 0; i < flooders; ++i) {
        threads.emplace_back([&, i] {
            const QByteArray wrong = "bench:wrong" + QByteArray::number(i);
            while (!over.load() && answered.fetch_add(1) < guesses && flood.elapsed() < seconds * 1000) {
                const int status = ask("127.0.0.1", port, wrong);
                if (status == 401)
                    ++denied;
                else if (status == 429 || status == 503)
                    ++throttled;
                else
                    ++refused;
            }
        });
    }
    std::vector<double> latencies;
    int rightFailed = 0;
    while (flood.elapsed() < seconds * 1000 && answered.load() < guesses) {
        QElapsedTimer t;
        t.start();
        if (ask("127.0.0.2", port, "bench:right") != 200)
            ++rightFailed;
        latencies.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    over = true;
    const double floodMs = double(flood.elapsed());
    for (std::thread &t : threads)
        t.join();
    server.stop();
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double q) {
        return latencies.empty() ? 0.0 : latencies[std::min(latencies.size() - 1, size_t(q * double(latencies.size())))];
    };
    std::printf("flooders: %d\n", flooders);
    std::printf("flood ms: %.0f\n", floodMs);
    std::printf("wrong answered 401: %d\n", denied.load());
    std::printf("wrong answered 429/503: %d\n", throttled.load());
    std::printf("wrong refused or cut: %d\n", refused.load());
    std::printf("right requests: %zu\n", latencies.size());
    std::printf("right refused: %d\n", rightFailed);
    std::printf("right median ms: %.2f\n", at(0.5));
    std::printf("right p99 ms: %.2f\n", at(0.99));
    std::printf("right max ms: %.2f\n", latencies.empty() ? 0.0 : latencies.back());
    return 0;
}
