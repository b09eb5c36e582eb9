#include "plugin/core/service_settings.h"

// Generated at configure time from the service cache variables.
#include "vesh_service_settings.h"

namespace OlvarenVesh {

ServiceSettings buildServiceSettings() {
    return {VESH_TONE3000_SITE, VESH_TONE3000_DOMAIN, VESH_TONE3000_HOME, VESH_UPDATE_HOST, VESH_MAKER_SITE};
}

}  // namespace OlvarenVesh
