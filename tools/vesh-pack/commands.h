#pragma once

#include <string>
#include <vector>

namespace vesh_pack {

// Each command takes the arguments after its name and returns the process
// exit code; messages go to stderr, results to stdout.
int runKeygen(const std::vector<std::string>& args);
int runBuild(const std::vector<std::string>& args);
int runVerify(const std::vector<std::string>& args);

// The arguments of a command that takes one file and no options. True with
// the file; otherwise *status is the exit status, help or error printed.
bool parseFileArgument(const std::vector<std::string>& args, const char* usage, std::string* file, int* status);

}  // namespace vesh_pack
