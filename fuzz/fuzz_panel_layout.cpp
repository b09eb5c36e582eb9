// A panel's layout.json, read from a panels folder as the editor asks for it.
// The answer goes to the page as it is: an object with a boolean "ok", and
// with "layout" exactly when it is true.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "fuzz/fuzz_scratch.h"
#include "plugin/amp/catalogue/panel_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path panels = vesh::fuzz::scratchFolder("vesh-fuzz-panel-layout");
    vesh::fuzz::writeBytes(panels / "amp" / "layout.json", vesh::fuzz::textOf(data, size));
    const nlohmann::json answer = OlvarenVesh::loadPanelLayout(panels, "amp");
    const auto ok = answer.find("ok");
    if (ok == answer.end() || !ok->is_boolean() || ok->get<bool>() != answer.contains("layout")) {
        std::fprintf(stderr, "answer %s\n", answer.dump().substr(0, 200).c_str());
        std::abort();
    }
    return 0;
}
