#pragma once

#include <filesystem>
#include <string>

namespace OlvarenVesh {

// One listed preset file. The category is never stored in the file: it is
// "User" or the name of the folder holding it.
struct PresetEntry {
    std::string category;
    std::string name;  // file name without its extension
    std::filesystem::path path;
    bool factory = false;
    double order = 1000;  // sort key inside a factory category
};

}  // namespace OlvarenVesh
