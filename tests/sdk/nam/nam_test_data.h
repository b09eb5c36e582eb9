#pragma once

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/temp_dir.h"

namespace nam_test {

inline std::string testdataDir() { return std::string(VESH_TESTDATA_DIR) + "/nam"; }

inline bool fileExists(const std::string& path) { return std::ifstream(path).good(); }

inline std::string readText(const std::string& path) { return vesh::test::readFile(path); }

inline nlohmann::json readJson(const std::string& path) { return nlohmann::json::parse(readText(path)); }

// Raw little-endian float32 samples.
inline std::vector<float> readF32(const std::string& path) {
    const std::string bytes = readText(path);
    std::vector<float> v(bytes.size() / sizeof(float));
    if (!v.empty()) std::copy(bytes.data(), bytes.data() + v.size() * sizeof(float), reinterpret_cast<char*>(v.data()));
    return v;
}

}  // namespace nam_test
