#include "plugin/editor/key_forwarding.h"

namespace OlvarenVesh {

bool postKeyToHost(void* /*nativeWindow*/, const nlohmann::json& /*args*/) {
    return false;
}

}  // namespace OlvarenVesh
