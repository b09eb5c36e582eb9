// The update service's reply: the body with each status class, as the
// checker turns it into a result. A release always carries a version that
// reads back, a safe link (or none) and cleaned notes; the cleaners hold
// their own rules on any text.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "plugin/update/reply_checks.h"
#include "plugin/update/update_types.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", what, text.substr(0, 300).c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace OlvarenVesh::Update;
    const std::string body(vesh::fuzz::textOf(data, size));
    for (std::uint32_t status : {200u, 204u, 404u, 500u}) {
        const CheckResult result = makeResult(true, status, body, 1700000000);
        if (result.checked_at != 1700000000) fail("unstamped result", body);
        if (result.kind == kCheckRelease) {
            VersionInfo info;
            if (!parseVersionResponse(body, info) || info.version != result.version) fail("release version", body);
            if (!result.url.empty() && !isSafeHttpsUrl(result.url)) fail("unsafe url kept", result.url);
            if (sanitizeNotes(result.notes) != result.notes) fail("notes not clean", result.notes);
        }
    }
    const std::string notes = sanitizeNotes(body);
    if (notes.size() > 280) fail("notes too long", notes);
    if (sanitizeNotes(notes) != notes) fail("cleaning twice changes the notes", notes);
    return 0;
}
