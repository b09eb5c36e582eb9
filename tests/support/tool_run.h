#pragma once

// Test helper: runs a program as a child process, stdin empty, stdout and
// stderr captured into files of a test folder.

#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

namespace vesh::test {

struct ToolRun {
    int status = -1;  // exit status; -1 when the program did not exit normally
    std::string out, err;
};

// env: variables set (or, with an empty value, unset) in the child only.
ToolRun runProgram(const TempDir& dir, const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::pair<std::string, std::string>>& env = {});
// build/tools/<tool>.
ToolRun runTool(const TempDir& dir, const std::string& tool, const std::vector<std::string>& args);

}  // namespace vesh::test
