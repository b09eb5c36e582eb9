// make-param-ids: writes the editor page's id module from the parameter
// table (the build puts it into the bundle's Resources/editor).

#include <cstdio>
#include <fstream>
#include <string>

#include "tools/common/command_line.h"
#include "tools/make-param-ids/param_ids_js.h"

namespace {

constexpr const char* kUsage =
    "usage: make-param-ids --out FILE.js\n"
    "  Writes param_ids.js: the parameter ids by name, their titles and the ids MIDI cannot drive.\n";

int fail(const std::string& message) {
    std::fprintf(stderr, "make-param-ids: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    vesh::tools::CommandLine cl;
    std::string error;
    if (!vesh::tools::parseCommandLine(vesh::tools::argumentsOf(argc, argv), {{"--out", 1}}, &cl, &error))
        return vesh::tools::usageError("make-param-ids", error, kUsage);
    if (cl.help) return vesh::tools::showHelp(kUsage);
    if (cl.options.empty() || !cl.positionals.empty())
        return vesh::tools::usageError("make-param-ids", "--out is needed, and nothing else", kUsage);
    const std::string out = cl.options[0].values[0];
    const std::string module = vesh::tools::paramIdsModule(error);
    if (module.empty()) return fail(error);

    // Beside the target, then renamed: a build that stops half-way leaves
    // the old file.
    const std::string part = out + ".part";
    {
        std::ofstream file(part, std::ios::binary | std::ios::trunc);
        file << module;
        file.close();
        if (!file) {
            std::remove(part.c_str());
            return fail("cannot write " + part);
        }
    }
    if (std::rename(part.c_str(), out.c_str()) != 0) {
        std::remove(part.c_str());
        return fail("cannot rename " + part + " to " + out);
    }
    return 0;
}
