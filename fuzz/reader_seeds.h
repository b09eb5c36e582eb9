#pragma once

#include <filesystem>

// Writes OUT/<target> starting inputs for the reader targets.
void writeReaderSeeds(const std::filesystem::path& out);
