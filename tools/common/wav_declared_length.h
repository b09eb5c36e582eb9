#pragma once

// How many frames a RIFF WAV file's header announces. libsndfile reads a
// file cut short without a word, so the programs compare what they read
// with this to say so.

#include <cstdint>
#include <string>

namespace vesh::tools {

// The data chunk's size over the format's block size; -1 when the file is
// not a RIFF WAV, or the header leaves the length open (0 or 0xFFFFFFFF, as
// streaming writers leave it).
std::int64_t declaredWavFrames(const std::string& path);

// "IN.wav is cut short: ..." when fewer frames were read than the header
// announces; empty otherwise.
std::string truncationNote(const std::string& path, std::int64_t framesRead);

}  // namespace vesh::tools
