#pragma once

#include <string>
#include <vector>

#include "plugin/cab/packs/pack_manifest.h"

namespace vesh::dsp {

// The regular expression text of a template (ECMAScript, to be compiled
// case-insensitively) and its field names in group order. False with the
// message in `error`; `fields` may then hold the names accepted so far.
bool fileNameExpression(const std::string& fileName, const std::string& unit, std::string& expression,
                        std::vector<std::string>& fields, std::string& error);

// Compiles the manifest's fileName (with its unit) into `pattern` and
// `fields`. On failure the message goes to `error`, `pattern` is untouched and
// the result is false.
bool compileFileNameTemplate(CabPackManifest& manifest);

}  // namespace vesh::dsp
