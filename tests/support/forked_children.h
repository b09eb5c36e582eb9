#pragma once

// Runs one body in several forked processes that start at the same moment,
// for tests of what host processes do to shared files. A child cannot report
// through gtest: its body returns whether it went well, and that is its exit
// code.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace vesh::test {

// True when every child's body returned true and the child exited normally.
inline bool runInChildrenAtOnce(int count, const std::function<bool(int)>& body) {
    int start[2];
    if (::pipe(start) != 0) return false;
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
        const pid_t pid = ::fork();
        if (pid < 0) break;
        if (pid == 0) {
            ::close(start[1]);
            char go = 0;
            const bool started = ::read(start[0], &go, 1) == 1;
            std::_Exit(started && body(i) ? 0 : 1);
        }
        children.push_back(pid);
    }
    ::close(start[0]);
    const std::vector<char> go(children.size(), 1);
    const bool released = ::write(start[1], go.data(), go.size()) == static_cast<ssize_t>(go.size());
    ::close(start[1]);
    bool ok = released && children.size() == static_cast<std::size_t>(count);
    for (const pid_t pid : children) {
        int status = 0;
        ok = ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
    }
    return ok;
}

}  // namespace vesh::test
