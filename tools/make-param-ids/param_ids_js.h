#pragma once

// The editor page's id module (param_ids.js) written from the parameter
// table: every id by name, the titles the plug-in registers, and which ids
// MIDI cannot drive.

#include <string>

namespace vesh::tools {

// camelCase of a title: "Cab Room Pre-delay" -> "cabRoomPreDelay".
std::string paramKey(const std::string& title);

// Empty with a message when two titles give the same key.
std::string paramIdsModule(std::string& error);

}  // namespace vesh::tools
