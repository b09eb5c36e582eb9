#include "tools/make-param-doc/param_doc.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "sdk/vst3/helpers/string_convert.h"

namespace vesh::tools {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Table cells hold no line breaks, and a '|' would end the cell.
std::string cell(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '|')
            out += "\\|";
        else if (c == '\n' || c == '\r')
            out += ' ';
        else
            out += c;
    }
    return out;
}

std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", v);
    return text;
}

class Reader {
public:
    explicit Reader(IEditController& c) : controller(c) {}

    std::string display(ParamID id, double normalized) {
        String128 text{};
        if (controller.getParamStringByValue(id, normalized, text) != kResultOk) return number(plain(id, normalized));
        return StringConvert::toUtf8(text, 128);
    }
    double plain(ParamID id, double normalized) { return controller.normalizedParamToPlain(id, normalized); }

    IEditController& controller;
};

bool near(double a, double b, double scale) { return std::fabs(a - b) <= 1e-4 * std::max(1.0, std::fabs(scale)); }

std::string valueLaw(Reader& r, const ParameterInfo& info) {
    if (info.stepCount > 0 && (info.flags & ParameterInfo::kIsList))
        return "list: entry i at i/" + std::to_string(info.stepCount);
    if (info.stepCount == 1) return "toggle: 0 off, 1 on";
    if (info.stepCount > 1) return std::to_string(info.stepCount + 1) + " steps: step i at i/" + std::to_string(info.stepCount);
    const double lo = r.plain(info.id, 0.0), hi = r.plain(info.id, 1.0), mid = r.plain(info.id, 0.5);
    if (near(mid, 0.5 * (lo + hi), hi - lo)) return "linear";
    if (lo > 0 && hi > 0 && near(mid, std::sqrt(lo * hi), hi)) return "logarithmic";
    return "curved: 0.5 shows " + r.display(info.id, 0.5);
}

std::string range(Reader& r, const ParameterInfo& info) {
    if (info.stepCount > 0 && (info.flags & ParameterInfo::kIsList))
        return std::to_string(info.stepCount + 1) + " entries";
    return r.display(info.id, 0.0) + " .. " + r.display(info.id, 1.0);
}

std::string access(const ParameterInfo& info) {
    std::vector<std::string> parts;
    if (info.flags & ParameterInfo::kCanAutomate) parts.push_back("automatable");
    if (info.flags & ParameterInfo::kIsReadOnly) parts.push_back("read-only");
    if (info.flags & ParameterInfo::kIsHidden) parts.push_back("hidden");
    if (info.flags & ParameterInfo::kIsProgramChange) parts.push_back("program change");
    if (parts.empty()) return "-";
    std::string out = parts[0];
    for (std::size_t i = 1; i < parts.size(); ++i) out += ", " + parts[i];
    return out;
}

// "0 Name; 1 Other; ..." without the free entries ("--").
std::string entries(Reader& r, const ParameterInfo& info) {
    std::string out;
    for (int32 i = 0; i <= info.stepCount; ++i) {
        const std::string text = r.display(info.id, static_cast<double>(i) / info.stepCount);
        if (text == "--") continue;
        if (!out.empty()) out += "; ";
        out += std::to_string(i) + " " + text;
    }
    return out;
}

}  // namespace

std::string parameterDocument(IEditController& controller) {
    Reader r(controller);
    std::string table =
        "| id | name | range | unit | default | value law | host |\n"
        "|---|---|---|---|---|---|---|\n";
    // Lists with the same entries share one row of the entry table.
    std::vector<std::pair<std::string, std::string>> lists;  // ids, entries
    const int32 count = controller.getParameterCount();
    for (int32 i = 0; i < count; ++i) {
        ParameterInfo info{};
        if (controller.getParameterInfo(i, info) != kResultOk) continue;
        const std::string id = std::to_string(info.id);
        table += "| " + id + " | " + cell(StringConvert::toUtf8(info.title, 128)) + " | " + cell(range(r, info)) +
                 " | " + cell(StringConvert::toUtf8(info.units, 128)) + " | " +
                 cell(r.display(info.id, info.defaultNormalizedValue)) + " (" + number(info.defaultNormalizedValue) +
                 ") | " + cell(valueLaw(r, info)) + " | " + access(info) + " |\n";
        if (info.stepCount > 0 && (info.flags & ParameterInfo::kIsList)) {
            const std::string text = entries(r, info);
            bool joined = false;
            for (auto& [ids, known] : lists)
                if (known == text) {
                    ids += ", " + id;
                    joined = true;
                    break;
                }
            if (!joined) lists.emplace_back(id, text);
        }
    }

    std::string doc =
        "# Parameters\n"
        "\n"
        "Every parameter the plug-in registers with its host, in the host's order. This file is written by\n"
        "`make-param-doc` from the built plug-in (the build leaves it in `<build>/docs/parameters.md`);\n"
        "a test fails when this copy differs from it.\n"
        "\n"
        "Hosts, automation, MIDI curves and `vesh-render --param ID=VALUE` give normalised values from 0 to 1;\n"
        "the value law says how a normalised value v becomes the shown value. A list's entry i is the\n"
        "normalised value i divided by the last entry's index. The default column shows the default and, in\n"
        "brackets, its normalised value. Ranges and entries are those of the bundled content: the amp\n"
        "channels and cabinets listed depend on the amps and IR packs installed.\n"
        "\n" +
        table +
        "\n"
        "## List entries\n"
        "\n"
        "Entries shown as \"--\" (free places) are left out.\n"
        "\n"
        "| ids | entries |\n"
        "|---|---|\n";
    for (const auto& [ids, text] : lists) doc += "| " + ids + " | " + (text.empty() ? "(all free)" : cell(text)) + " |\n";
    return doc;
}

}  // namespace vesh::tools
