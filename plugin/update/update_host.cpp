#include "plugin/update/update_host.h"

#ifndef VESH_UPDATE_HOST
#error "VESH_UPDATE_HOST is set by plugin/CMakeLists.txt"
#endif

namespace OlvarenVesh::Update {

std::string updateHost() { return VESH_UPDATE_HOST; }

}  // namespace OlvarenVesh::Update
