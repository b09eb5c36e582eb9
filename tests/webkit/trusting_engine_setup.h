#pragma once

// Engine additions for the local imitation of the site: its server
// certificate accepted on the named hosts although no authority vouches for
// it (every other TLS error still fails the load), and a fake microphone
// and camera, so a page's request for them reaches the permission rule on a
// machine without devices. Include after GoogleTest: Xlib's macros clash
// with its names.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "platform/webkit_engine.h"

namespace vesh::test {

class TrustingEngineSetup final : public vesh::platform::WebKitEngineSetup {
public:
    TrustingEngineSetup(std::string certificatePem, std::vector<std::string> hosts)
        : certificatePem_(std::move(certificatePem)), hosts_(std::move(hosts)) {}

    bool setUpContext(WebKitWebContext* context, std::string& error) override {
        GError* bad = nullptr;
        GTlsCertificate* certificate = g_tls_certificate_new_from_pem(certificatePem_.c_str(), -1, &bad);
        if (!certificate) {
            error = std::string("test certificate: ") + (bad ? bad->message : "unreadable");
            if (bad) g_error_free(bad);
            return false;
        }
        for (const auto& host : hosts_) webkit_web_context_allow_tls_certificate_for_host(context, certificate, host.c_str());
        g_object_unref(certificate);
        return true;
    }

    void setUpSettings(WebKitSettings* settings) override {
        webkit_settings_set_enable_media_stream(settings, TRUE);
        webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
    }

private:
    std::string certificatePem_;
    std::vector<std::string> hosts_;
};

}  // namespace vesh::test
