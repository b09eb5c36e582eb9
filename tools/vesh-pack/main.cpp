// vesh-pack: makes signing keys, builds ".veshamp" amp packages and checks
// them with the same reader the plug-in uses.

#include <string>
#include <vector>

#include "tools/common/command_line.h"
#include "tools/vesh-pack/commands.h"

namespace {

constexpr const char* kUsage =
    "usage: vesh-pack keygen OUT.key\n"
    "       vesh-pack build --manifest M.json --models DIR [--sign KEY --key-id ID]\n"
    "                       [--kind official|community|dev] [--vendor TEXT] OUT.veshamp\n"
    "       vesh-pack verify FILE.veshamp\n"
    "  A command's options may come before or after its file; vesh-pack COMMAND --help tells more.\n";

}  // namespace

int main(int argc, char** argv) {
    // Skips the program name and the command: of four arguments the last two remain. With argc at
    // 1 or 0 the start equals the end, so the list is empty and argv[2] is not touched.
    const std::vector<std::string> args(argv + (argc > 1 ? 2 : argc), argv + argc);
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "keygen") return vesh_pack::runKeygen(args);
    if (command == "build") return vesh_pack::runBuild(args);
    if (command == "verify") return vesh_pack::runVerify(args);
    // Counts only in the command's place; after a command's name, --help is passed on to that
    // command.
    if (command == "--help" || command == "-h") return vesh::tools::showHelp(kUsage);
    // An empty string as the command is reported like a missing one.
    return vesh::tools::usageError("vesh-pack", command.empty() ? "no command given" : "unknown command '" + command + "'",
                                   kUsage);
}
