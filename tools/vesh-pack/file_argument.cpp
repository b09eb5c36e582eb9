/*
 * Handles the arguments of the commands that take a single file: a parse error, a request for help
 * and any count of files other than one each set *status and return false, leaving *file
 * untouched.
 */
#include "tools/common/command_line.h"
#include "tools/vesh-pack/commands.h"

namespace vesh_pack {

bool parseFileArgument(const std::vector<std::string>& args, const char* usage, std::string* file, int* status) {
    vesh::tools::CommandLine cl;
    std::string error;
    if (!vesh::tools::parseCommandLine(args, {}, &cl, &error)) {
        *status = vesh::tools::usageError("vesh-pack", error, usage);
        return false;
    }
    if (cl.help) {
        *status = vesh::tools::showHelp(usage);
        return false;
    }
    if (cl.positionals.size() != 1) {
        *status = vesh::tools::usageError("vesh-pack", "expected one file", usage);
        return false;
    }
    *file = cl.positionals[0];
    return true;
}

}  // namespace vesh_pack
