// make-param-doc: writes the parameter reference (Markdown) of a built
// plug-in bundle, read from its controller as a host reads it.

#include <cstdio>
#include <fstream>
#include <string>

#include "sdk/vst3/host/module.h"
#include "sdk/vst3/host/plugin_instance.h"
#include "tools/common/command_line.h"
#include "tools/make-param-doc/param_doc.h"

namespace {

constexpr const char* kUsage =
    "usage: make-param-doc --plugin PATH.vst3 --out FILE.md\n"
    "  Writes the table of the parameters the plug-in registers: id, name, range, unit, default,\n"
    "  value law and what the host may do with it, then the entries of the list parameters.\n";

int fail(const std::string& message) {
    std::fprintf(stderr, "make-param-doc: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace Steinberg::Vst;
    vesh::tools::CommandLine cl;
    std::string error;
    if (!vesh::tools::parseCommandLine(vesh::tools::argumentsOf(argc, argv), {{"--plugin", 1}, {"--out", 1}}, &cl,
                                       &error))
        return vesh::tools::usageError("make-param-doc", error, kUsage);
    if (cl.help) return vesh::tools::showHelp(kUsage);
    std::string bundle, out;
    for (const vesh::tools::Option& o : cl.options) (o.name == "--plugin" ? bundle : out) = o.values[0];
    if (bundle.empty() || out.empty() || !cl.positionals.empty())
        return vesh::tools::usageError("make-param-doc", "--plugin and --out are needed, and nothing else", kUsage);

    auto module = Host::Module::load(bundle, error);
    if (!module) return fail(error);
    const Host::ClassRecord* processorClass = module->findClass(kVstAudioEffectClass);
    if (!processorClass) return fail(bundle + ": the factory has no audio processor class");
    auto plugin = Host::PluginInstance::create(*module, processorClass->cid, error);
    if (!plugin) return fail(error);
    const std::string doc = vesh::tools::parameterDocument(*plugin->controller());
    plugin->close();

    // Beside the target, then renamed: a build that stops half-way leaves
    // the old file.
    const std::string part = out + ".part";
    {
        std::ofstream file(part, std::ios::binary | std::ios::trunc);
        file << doc;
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
