#include "platform/open_uri.h"

#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <mutex>
#include <string_view>
#include <vector>

extern char** environ;

namespace vesh::platform {

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (lowerAscii(text[i]) != prefix[i]) return false;
    return true;
}

// "http://" or "https://" (any case) followed by an authority whose host
// part is not empty; credentials before an "@" do not count as a host.
bool isWebAddress(std::string_view url) {
    size_t rest = 0;
    if (startsWithNoCase(url, "https://"))
        rest = 8;
    else if (startsWithNoCase(url, "http://"))
        rest = 7;
    else
        return false;
    std::string_view authority = url.substr(rest);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        return close != std::string_view::npos && close > 1;
    }
    return !authority.empty() && authority.front() != ':';
}

// Only absolute paths: a relative one could begin with '-' and be read as
// an option of xdg-open.
bool isExistingFolder(const std::string& text) {
    if (text.empty() || text.front() != '/') return false;
    std::error_code error;
    return std::filesystem::is_directory(text, error);
}

// Children are not waited for when they start; the ones that have ended by
// the next call are reaped then, so at most a few zombies wait meanwhile.
std::mutex childrenMutex;
std::vector<pid_t> children;

void reapEndedChildren() {
    std::erase_if(children, [](pid_t pid) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        return r == pid || r < 0;
    });
}

}  // namespace

bool openUri(const std::string& target, std::string& message) {
    if (target.find('\0') != std::string::npos || (!isWebAddress(target) && !isExistingFolder(target))) {
        message = "not a folder or web address";
        return false;
    }
    std::string program = "xdg-open";
    std::string argument = target;
    char* argv[] = {program.data(), argument.data(), nullptr};

    std::lock_guard<std::mutex> lock(childrenMutex);
    reapEndedChildren();
    pid_t pid = 0;
    const int error = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (error != 0) {
        message = "xdg-open could not be started";
        return false;
    }
    children.push_back(pid);
    return true;
}

}  // namespace vesh::platform
