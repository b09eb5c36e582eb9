#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace OlvarenVesh {

// Where the plug-in's content lies. Every call recomputes its answer from the
// module location, the environment and the user's folders; the empty path
// means "not known". No function checks that a folder exists.

// <bundle>/Contents/Resources for the module holding this code.
std::filesystem::path resourcesDir();

// The Resources folder of a bundle whose module file is `moduleFile`: empty
// when the name is empty or 1040 characters or longer.
std::filesystem::path resourcesDirForModule(const std::filesystem::path& moduleFile);

// An environment variable as a path when it holds 1 to 4095 characters.
std::filesystem::path envPath(const char* name);

// The user's Documents folder; empty when there is none.
std::filesystem::path documentsDir();

// Folders scanned for amp packages, in scan order: VESH_AMPS_DIR alone when
// set, else <Resources>/amps and <Documents>/OlvarenVesh/Amps where known.
std::vector<std::filesystem::path> ampSearchDirs();

// VESH_MODELS_DIR, else <Resources>/models.
std::filesystem::path modelsDir();

// VESH_IR_DIR, else <Resources>/ir.
std::filesystem::path irDir();

// The three above for the module whose Resources folder is `resources`
// (vesh-info asks them for a bundle other than its own).
std::vector<std::filesystem::path> ampSearchDirs(const std::filesystem::path& resources);
std::filesystem::path modelsDir(const std::filesystem::path& resources);
std::filesystem::path irDir(const std::filesystem::path& resources);

// Exact conversions between UTF-8 text and path names. Both throw
// std::filesystem::filesystem_error (illegal byte sequence) for a name that
// is not valid UTF-8.
std::filesystem::path pathFromUtf8(const std::string& text);
std::string pathToUtf8(const std::filesystem::path& path);

}  // namespace OlvarenVesh
