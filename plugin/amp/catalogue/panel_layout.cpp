/*
 * Loads a panel's layout file and answers with a JSON object whether or not that works.
 * loadPanelLayout checks the id before making a path from it, reads under a size ceiling, parses,
 * and lets isLayoutOutline judge the result. A bad id or a missing file gives a bare refusal,
 * while a file that is there but unusable adds an error text.
 */
#include "plugin/amp/catalogue/panel_layout.h"

#include <fstream>
#include <system_error>

#include "plugin/core/json_limits.h"

namespace OlvarenVesh {

namespace {

bool isPanelIdByte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

bool isLayoutOutline(const nlohmann::json& doc) {
    if (!doc.is_object()) return false;
    const auto schema = doc.find("schema");
    // The type is tested first because get_ref throws when the value is not a string.
    if (schema == doc.end() || !schema->is_string() || schema->get_ref<const std::string&>() != "vesh.panel/1")
        return false;
    const auto panel = doc.find("panel");
    if (panel == doc.end() || !panel->is_object()) return false;
    const auto width = panel->find("width");
    const auto height = panel->find("height");
    if (width == panel->end() || !width->is_number() || height == panel->end() || !height->is_number())
        return false;
    const auto controls = doc.find("controls");
    // Only the presence of the list is checked; its entries go to the page unexamined.
    return controls != doc.end() && controls->is_array();
}

}  // namespace

bool isValidPanelId(std::string_view id) {
    if (id.empty() || id.size() > 128 || id.front() == '.') return false;
    // "a.b" passes, "a..b" does not. Slashes fail the byte test below, so an id is always a single
    // folder name.
    if (id.find("..") != std::string_view::npos) return false;
    for (char c : id)
        if (!isPanelIdByte(c)) return false;
    return true;
}

nlohmann::json loadPanelLayout(const std::filesystem::path& base, const std::string& id) {
    const nlohmann::json refused = {{"ok", false}};
    if (base.empty() || !isValidPanelId(id)) return refused;
    const std::string shown = "panels/" + id + "/layout.json";
    try {
        const std::filesystem::path file = base / id / "layout.json";
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file, ec)) return refused;
        const std::uintmax_t size = std::filesystem::file_size(file, ec);
        if (ec || size > kMaxPanelLayoutBytes)
            return {{"ok", false}, {"error", shown + " is too large"}};

        std::ifstream in(file, std::ios::binary);
        std::string text;
        if (in.is_open()) {
            // Read at most one byte past the ceiling: the file may have grown
            // since its size was taken.
            text.resize(static_cast<std::size_t>(kMaxPanelLayoutBytes) + 1);
            in.read(text.data(), static_cast<std::streamsize>(text.size()));
            text.resize(static_cast<std::size_t>(in.gcount()));
            if (text.size() > kMaxPanelLayoutBytes) return {{"ok", false}, {"error", shown + " is too large"}};
        }
        nlohmann::json doc;
        // A file shorter than the buffer sets the fail bit in normal use, so only bad() counts as
        // a read error. If the file did not open or the read failed, doc stays null and the
        // outline check refuses it.
        if (in.is_open() && !in.bad()) doc = parseJsonLimited(text);
        if (!isLayoutOutline(doc)) return {{"ok", false}, {"error", shown + " is not a vesh.panel/1 layout"}};
        return {{"ok", true}, {"id", id}, {"base", "panels/" + id + "/"}, {"layout", std::move(doc)}};
    } catch (...) {
        // Only resource failures get here (a path or text that cannot be
        // allocated); the page learns of them as a refusal.
        return refused;
    }
}

}  // namespace OlvarenVesh
