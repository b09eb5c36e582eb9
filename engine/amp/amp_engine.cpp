/*
 * Fallback bodies for the three channel operations that an engine may leave out: each ignores its
 * arguments, writes a fixed message through the error pointer when there is one, and returns
 * false, so callers can treat the missing feature as an ordinary failure.
 */
#include "engine/amp/amp_engine.h"

namespace vesh {

namespace {

bool refuse(std::string* error, const char* message) {
    if (error) *error = message;
    return false;
}

}  // namespace

bool AmpEngine::loadChannelFromMemory(int, const std::string&, const std::string&, const std::string&,
                                      const std::string&, std::string* error) {
    return refuse(error, "this engine cannot load models from memory");
}

bool AmpEngine::exportChannel(int, const std::string&, std::string*, std::string* error) {
    return refuse(error, "this engine cannot export channels");
}

bool AmpEngine::importChannel(int, const std::string&, const std::string&, std::string* error) {
    return refuse(error, "this engine cannot import channels");
}

}  // namespace vesh
