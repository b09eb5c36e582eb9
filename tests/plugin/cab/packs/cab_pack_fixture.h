#pragma once

// Test helpers: pack folders of empty files with the right names, and the
// index built over them.

#include <string>
#include <vector>

#include "plugin/cab/packs/cab_pack_index.h"
#include "plugin/cab/packs/file_name_template.h"
#include "tests/support/temp_dir.h"

namespace vesh::test {

inline void touchFiles(const TempDir& dir, const std::string& folder, const std::vector<std::string>& names) {
    for (const auto& name : names) dir.write(folder + "/" + name, "");
}

inline vesh::dsp::CabPackManifest manifestWith(const std::string& fileName = vesh::dsp::kDefaultCabFileName,
                                               std::map<std::string, std::string> aliases = {}) {
    vesh::dsp::CabPackManifest m;
    m.code = 0;
    m.name = "Fixture";
    m.fileName = fileName;
    m.preampAliases = std::move(aliases);
    vesh::dsp::compileFileNameTemplate(m);
    return m;
}

// The index of a folder of empty files named `names`.
inline vesh::dsp::CabPackIndex indexOfNames(const std::vector<std::string>& names,
                                            const vesh::dsp::CabPackManifest& manifest = manifestWith(),
                                            const std::vector<vesh::dsp::CabMicInfo>& rootMics = {}) {
    TempDir dir;
    touchFiles(dir, "pack", names);
    vesh::dsp::CabPackIndex index;
    vesh::dsp::indexCabPack(index, dir / "pack", manifest, rootMics);
    return index;
}

}  // namespace vesh::test
