#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace vesh::test {

// A stand-in xdg-open first in PATH that appends each call's arguments, NUL
// separated and led by their count, to a log file.
class RecordingXdgOpen {
public:
    RecordingXdgOpen() : path_("PATH", (dir_.path() / "bin").string() + ":" + currentPath()) {
        const auto script = dir_.write("bin/xdg-open", "#!/bin/sh\nprintf '%s\\0' \"$#\" \"$@\" >> '" +
                                                         log().string() + ".part'\nmv -f '" + log().string() +
                                                         ".part' '" + log().string() + "'\n");
        ::chmod(script.c_str(), 0755);
    }

    std::filesystem::path log() const { return dir_.path() / "calls.log"; }

    // Waits for the first call's record.
    std::vector<std::string> firstCall() const {
        for (int i = 0; i < 500 && !std::filesystem::exists(log()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const std::string bytes = vesh::test::readFile(log());
        std::vector<std::string> fields;
        size_t begin = 0;
        for (size_t end; (end = bytes.find('\0', begin)) != std::string::npos; begin = end + 1)
            fields.push_back(bytes.substr(begin, end - begin));
        return fields;
    }

    const TempDir& dir() const { return dir_; }

private:
    static std::string currentPath() {
        const char* p = std::getenv("PATH");
        return p ? p : "/usr/bin:/bin";
    }
    TempDir dir_;
    ScopedEnv path_;
};

}  // namespace vesh::test
