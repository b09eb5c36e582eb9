/*
 * Locates the plugin's resource, amp, model and IR folders and converts paths to and from UTF-8.
 * Environment variables come first, then folders derived from the place of the plugin's own
 * module. The overloads taking a resources folder do the work, and those without arguments pass in
 * resourcesDir(). An empty path means that no folder is known, and callers have to test for it.
 */
#include "plugin/core/data_folders.h"

#include <string_view>
#include <system_error>

#include "platform/environment.h"
#include "platform/known_folders.h"
#include "platform/module_path.h"
#include "plugin/core/utf8_text.h"

namespace OlvarenVesh {

namespace {

// Longest module file name accepted; a name this long may have been cut off
// somewhere along the way, and a wrong bundle is worse than none.
constexpr size_t kMaxModuleFileName = 1040;

[[noreturn]] void throwConversionError(const char* what, const std::filesystem::path& path) {
    throw std::filesystem::filesystem_error(what, path,
                                            std::make_error_code(std::errc::illegal_byte_sequence));
}

std::filesystem::path envOrResources(const char* variable, const std::filesystem::path& resources,
                                     const char* folder) {
    // The variable's folder is taken without checking that it exists. Empty resources stay empty,
    // since appending to them would give a relative path such as "models", resolved against the
    // host's working directory.
    if (auto fromEnv = envPath(variable); !fromEnv.empty()) return fromEnv;
    return resources.empty() ? resources : resources / folder;
}

}  // namespace

std::filesystem::path resourcesDirForModule(const std::filesystem::path& moduleFile) {
    if (moduleFile.empty() || moduleFile.native().size() >= kMaxModuleFileName) return {};
    // Goes up two levels from the module file: Contents/arch/plugin.vst3 leads to
    // Contents/Resources.
    return moduleFile.parent_path().parent_path() / "Resources";
}

std::filesystem::path resourcesDir() {
    // The address of a function in this module identifies the plugin's own binary; asking for the
    // running program would give the host instead.
    const auto self = reinterpret_cast<const void*>(&resourcesDir);
    return resourcesDirForModule(vesh::platform::moduleFileOf(self));
}

std::filesystem::path envPath(const char* name) {
    return std::filesystem::path(vesh::platform::readEnvironment(name));
}

// The reason for a failure is dropped; ampSearchDirs only looks at whether the path is empty.
std::filesystem::path documentsDir() {
    std::string ignored;
    return vesh::platform::documentsFolder(ignored);
}

std::vector<std::filesystem::path> ampSearchDirs() { return ampSearchDirs(resourcesDir()); }

std::vector<std::filesystem::path> ampSearchDirs(const std::filesystem::path& resources) {
    // The variable replaces the whole list rather than adding to it. Otherwise the bundled amps
    // come before those in the documents folder.
    if (auto fromEnv = envPath("VESH_AMPS_DIR"); !fromEnv.empty()) return {fromEnv};
    std::vector<std::filesystem::path> dirs;
    if (!resources.empty()) dirs.push_back(resources / "amps");
    if (auto documents = documentsDir(); !documents.empty())
        dirs.push_back(documents / "OlvarenVesh" / "Amps");
    return dirs;
}

std::filesystem::path modelsDir() { return modelsDir(resourcesDir()); }

std::filesystem::path modelsDir(const std::filesystem::path& resources) {
    return envOrResources("VESH_MODELS_DIR", resources, "models");
}

std::filesystem::path irDir() { return irDir(resourcesDir()); }

std::filesystem::path irDir(const std::filesystem::path& resources) {
    return envOrResources("VESH_IR_DIR", resources, "ir");
}

// Throws on invalid text instead of returning an empty path, so callers that must not fail have to
// catch it.
std::filesystem::path pathFromUtf8(const std::string& text) {
    if (!isValidUtf8(text)) throwConversionError("text is not valid UTF-8", {});
    return std::filesystem::path(text);
}

std::string pathToUtf8(const std::filesystem::path& path) {
    // A native file name can hold any bytes, but the result goes into JSON, which has to be UTF-8;
    // the check catches a bad name here rather than when the JSON is written.
    if (!isValidUtf8(path.native())) throwConversionError("file name is not valid UTF-8", path);
    return path.native();
}

}  // namespace OlvarenVesh
