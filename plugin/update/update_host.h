#pragma once

#include <string>

namespace OlvarenVesh::Update {

// Host name of the update service, a setting of the build (VESH_UPDATE_HOST).
std::string updateHost();

}  // namespace OlvarenVesh::Update
