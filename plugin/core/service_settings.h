#pragma once

#include <string>

namespace OlvarenVesh {

// Addresses of the outside services, fixed when the plug-in is built (CMake
// cache: VESH_TONE3000_SITE, VESH_TONE3000_DOMAIN, VESH_TONE3000_HOME,
// VESH_UPDATE_HOST, VESH_MAKER_SITE). Code takes them as a value, so tests
// pass their own.
struct ServiceSettings {
    std::string tone3000Site;    // web site address, stored in source records
    std::string tone3000Domain;  // service domain, named in notices and host tests
    std::string tone3000Home;    // home page of the TONE3000 window
    std::string updateHost;      // empty: the update checker is not configured
    std::string makerSite;       // empty when the build names none
};

ServiceSettings buildServiceSettings();

}  // namespace OlvarenVesh
