#include "tools/make-param-ids/param_ids_js.h"

#include <cctype>
#include <set>
#include <sstream>

#include "plugin/core/param_table_defs.h"

namespace vesh::tools {

using namespace OlvarenVesh;

std::string paramKey(const std::string& title) {
    std::string key;
    std::string word;
    // The first word in lower case, the others capitalised; an
    // abbreviation ("NAM", "EQ", "IR") reads as a word.
    const auto flush = [&] {
        if (word.empty()) return;
        const bool first = key.empty();
        bool allUpper = true;
        for (char c : word) allUpper = allUpper && !std::islower(static_cast<unsigned char>(c));
        for (std::size_t i = 0; i < word.size(); ++i) {
            const auto u = static_cast<unsigned char>(word[i]);
            if (i == 0 && !first) key += static_cast<char>(std::toupper(u));
            else if (first || allUpper) key += static_cast<char>(std::tolower(u));
            else key += word[i];
        }
        word.clear();
    };
    for (char c : title) {
        if (std::isalnum(static_cast<unsigned char>(c))) word += c;
        else flush();
    }
    flush();
    return key;
}

namespace {

// An amp names its own knobs and switches, so their titles follow the
// selected channel rather than the table.
bool titleIsFixed(const ParamDef& def) { return def.law != ParamLaw::AmpKnob && def.law != ParamLaw::AmpSwitch; }

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

std::string paramIdsModule(std::string& error) {
    std::ostringstream js;
    js << "// Generated at build time from plugin/core/param_table_defs.cpp by make-param-ids: do not edit.\n"
       << "// Every parameter id with a value on the audio side, named after its title.\n"
       << "export const Param = Object.freeze({\n";
    std::set<std::string> keys;
    for (const ParamDef& def : paramDefs()) {
        const std::string key = paramKey(std::string(def.title.view()));
        if (!keys.insert(key).second) {
            error = "two parameters are named " + key;
            return {};
        }
        js << "  " << key << ": " << def.id << ",\n";
    }
    js << "});\n\n"
       << "// The title the plug-in gives each of them; the amp knobs and switches\n"
       << "// are left out, as the selected amp names those.\n"
       << "export const paramTitles = Object.freeze({\n";
    for (const ParamDef& def : paramDefs())
        if (titleIsFixed(def)) js << "  [" << def.id << "]: " << quoted(def.title.view()) << ",\n";
    js << "});\n\n"
       << "// Parameters MIDI cannot drive although a host may automate them: the\n"
       << "// program list (" << kProgramListParam << ") and the controller's own MIDI parameters ("
       << kFirstMidiProxyParam << ".." << kLastMidiProxyParam << ").\n"
       << "export function notAMidiTarget(id) {\n"
       << "  return id === " << kProgramListParam << " || (id >= " << kFirstMidiProxyParam
       << " && id <= " << kLastMidiProxyParam << ");\n"
       << "}\n";
    return js.str();
}

}  // namespace vesh::tools
