// The X11 key sink under a private Xvfb: a child window stands for the
// editor, its parent for the host's window, which must receive the key.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "plugin/editor/key_forwarding.h"
#include "tests/support/scoped_env.h"

using nlohmann::json;

namespace {

// Xvfb on a display it picks itself (-displayfd); stopped on destruction.
class PrivateXServer {
public:
    PrivateXServer() {
        if (access("/usr/bin/Xvfb", X_OK) != 0) return;
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
                  "640x480x24", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        pollfd wait{fds[0], POLLIN, 0};
        char buffer[16] = {};
        // A loaded machine (a parallel test run) may take long to start it.
        if (pid_ > 0 && poll(&wait, 1, 60000) == 1) {
            const ssize_t n = read(fds[0], buffer, sizeof buffer - 1);
            if (n > 0) display_ = ":" + std::string(buffer, static_cast<std::size_t>(n - (buffer[n - 1] == '\n')));
        }
        close(fds[0]);
    }
    ~PrivateXServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

bool nextKey(Display* display, Window window, XKeyEvent& out) {
    for (int i = 0; i < 200; ++i) {
        XEvent event;
        if (XCheckWindowEvent(display, window, KeyPressMask | KeyReleaseMask, &event)) {
            out = event.xkey;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(X11KeySink, TheParentWindowReceivesTheKey) {
    if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "no Xvfb";
    // Under a parallel test run an Xvfb now and then gives up at its start
    // ("Cannot write display number"); a fresh one is tried then.
    std::unique_ptr<PrivateXServer> server;
    Display* x = nullptr;
    for (int attempt = 0; attempt < 3 && !x; ++attempt) {
        server = std::make_unique<PrivateXServer>();
        if (!server->display().empty()) x = XOpenDisplay(server->display().c_str());
    }
    ASSERT_NE(x, nullptr);
    // The sink opens its display on first use, so DISPLAY must be ours first.
    vesh::test::ScopedEnv display{"DISPLAY", server->display()};
    const Window root = DefaultRootWindow(x);
    const Window host = XCreateSimpleWindow(x, root, 0, 0, 200, 100, 0, 0, 0);
    const Window editor = XCreateSimpleWindow(x, host, 0, 0, 100, 50, 0, 0, 0);
    XSelectInput(x, host, KeyPressMask | KeyReleaseMask);
    XSync(x, False);
    auto id = [](Window w) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(w)); };

    ASSERT_TRUE(OlvarenVesh::postKeyToHost(id(editor), json::array({true, 65, false, false, true, false})));
    XKeyEvent key{};
    ASSERT_TRUE(nextKey(x, host, key));
    EXPECT_EQ(key.type, KeyPress);
    EXPECT_EQ(key.keycode, XKeysymToKeycode(x, XK_a));
    EXPECT_EQ(key.state, static_cast<unsigned>(Mod1Mask));

    ASSERT_TRUE(OlvarenVesh::postKeyToHost(id(editor), json::array({false, 0x79, false, false, false, true})));
    ASSERT_TRUE(nextKey(x, host, key));
    EXPECT_EQ(key.type, KeyRelease);
    EXPECT_EQ(key.keycode, XKeysymToKeycode(x, XK_F10));
    EXPECT_EQ(key.state, static_cast<unsigned>(ControlMask));

    // A window whose parent is the desktop, and a window that does not exist.
    EXPECT_FALSE(OlvarenVesh::postKeyToHost(id(host), json::array({true, 65, false, false, false, false})));
    EXPECT_FALSE(OlvarenVesh::postKeyToHost(id(editor + 1000), json::array({true, 65, false, false, false, false})));
    XDestroyWindow(x, editor);
    XDestroyWindow(x, host);
    XCloseDisplay(x);
}

}  // namespace
