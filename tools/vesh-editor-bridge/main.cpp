// vesh-editor-bridge: shows the editor page of a live plug-in instance in a
// local browser. The page is served on 127.0.0.1 only, under a fresh random
// token; the address is printed as "VESH_BRIDGE_URL <address>".
//
//   vesh-editor-bridge --plugin BUNDLE [--port N]
//                      [--silence | --sine HZ DBFS | --wav FILE]

#include <httplib.h>
#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "tools/vesh-editor-bridge/bridge_host.h"
#include "tools/vesh-editor-bridge/http_routes.h"

namespace {

// Exit code 2 marks a wrong command line; failures to start or to listen return 1.
int usage(const char* why) {
    std::fprintf(stderr,
                 "vesh-editor-bridge: %s\nusage: vesh-editor-bridge --plugin BUNDLE [--port N] "
                 "[--silence | --sine HZ DBFS | --wav FILE]\n",
                 why);
    return 2;
}

bool number(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    // The whole text must be the number: "48k" leaves "k" over and fails, and empty text fails
    // because nothing was read.
    return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    std::string bundle;
    vesh::bridge::AudioSource source = vesh::bridge::AudioSource::silence();
    // A later source option replaces an earlier one. An option whose values are missing or out of
    // range fails its own condition and falls through to the last branch, so "--port 70000" ends
    // in the usage message.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        double a = 0, b = 0;
        if (arg == "--port" && i + 1 < argc && number(argv[i + 1], a) && a >= 0 && a < 65536) {
            port = static_cast<int>(a);
            ++i;
        } else if (arg == "--plugin" && i + 1 < argc) {
            bundle = argv[++i];
        } else if (arg == "--silence") {
            source = vesh::bridge::AudioSource::silence();
        } else if (arg == "--sine" && i + 2 < argc && number(argv[i + 1], a) && number(argv[i + 2], b) && a > 0) {
            source = vesh::bridge::AudioSource::sine(a, b, vesh::bridge::BridgeHost::kSampleRate);
            i += 2;
        } else if (arg == "--wav" && i + 1 < argc) {
            std::string error;
            if (!vesh::bridge::AudioSource::wav(argv[++i], source, error)) return usage(error.c_str());
        } else {
            return usage(("unknown or incomplete option " + arg).c_str());
        }
    }

    if (bundle.empty()) return usage("--plugin names the built .vst3 bundle");

    // SIGINT and SIGTERM end the server from one thread that waits for them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // New threads inherit the signal mask, so this has to come before host.start() creates the
    // audio thread. sigwait() also needs the signals blocked, or their default action would end
    // the process.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    vesh::bridge::BridgeHost host;
    std::string error;
    // The host starts before the port is bound, so a plug-in that fails to load ends the run
    // before any address is printed.
    if (!host.start(bundle, std::move(source), error)) {
        std::fprintf(stderr, "vesh-editor-bridge: %s\n", error.c_str());
        return 1;
    }

    httplib::Server server;
    const std::string token = vesh::bridge::freshToken();
    vesh::bridge::addRoutes(server, host, token);
    // Port 0 lets the system choose a free port. Both ways give -1 on failure, and "bound" is the
    // port really in use, which the printed address needs.
    const int bound =
        port == 0 ? server.bind_to_any_port("127.0.0.1") : (server.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0) {
        std::fprintf(stderr, "vesh-editor-bridge: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::thread stopper([&] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        // Waiting polls are woken first: each may hold a server worker for up to 10 seconds, and
        // the server waits for its workers when it shuts down.
        host.page().stopWaits();
        server.stop();
    });
    stopper.detach();

    std::printf("VESH_BRIDGE_URL http://127.0.0.1:%d/%s/editor/index.html\n", bound, token.c_str());
    // Output to a pipe is buffered and the next call blocks, so without the flush a program that
    // reads the address would wait for it.
    std::fflush(stdout);
    server.listen_after_bind();
    // Reached after the server has finished, so no request handler is still using the host.
    host.stop();
    return 0;
}
