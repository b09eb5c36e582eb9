/*
 * Splits a program's words into options and positionals in one pass, and turns text into checked
 * numbers. The words from argumentsOf go to parseCommandLine, whose error text suits usageError.
 * The number parsers write their result only on success, so a default set beforehand survives a
 * bad value.
 */
#include "tools/common/command_line.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vesh::tools {

namespace {

// The result points into known, so it lasts only as long as that vector is left unchanged.
const OptionSpec* find(const std::vector<OptionSpec>& known, const std::string& name) {
    for (const OptionSpec& spec : known)
        if (spec.name == name) return &spec;
    return nullptr;
}

template <class T>
bool parseReal(const std::string& text, T* out, T (*convert)(const char*, char**)) {
    char* end = nullptr;
    const T v = convert(text.c_str(), &end);
    // Empty text needs its own test, as end then already sits on the terminator. The finite test
    // turns away "inf", "nan" and overflow.
    if (text.empty() || *end != '\0' || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

}  // namespace

bool parseCommandLine(const std::vector<std::string>& args, const std::vector<OptionSpec>& known, CommandLine* out,
                      std::string* error) {
    *out = CommandLine{};
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        // A positional such as "-6" must follow "--", or it is looked up as an option.
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            out->positionals.push_back(word);
        } else if (word == "--") {
            optionsEnded = true;
        } else if (word == "--help" || word == "-h") {
            out->help = true;
            return true;
        } else if (const OptionSpec* spec = find(known, word)) {
            if (args.size() - i - 1 < static_cast<size_t>(spec->values)) {
                *error = word + (spec->values == 1 ? " needs a value" : " needs " + std::to_string(spec->values) + " values");
                return false;
            }
            Option option{word, {}};
            // Advancing i here keeps the main loop from reading a value again as an option.
            for (int v = 0; v < spec->values; ++v) option.values.push_back(args[++i]);
            out->options.push_back(std::move(option));
        } else {
            *error = "unknown option " + word;
            return false;
        }
    }
    return true;
}

std::vector<std::string> argumentsOf(int argc, char** argv) {
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
}

int showHelp(const char* usage) {
    std::fputs(usage, stdout);
    return 0;
}

int usageError(const char* program, const std::string& message, const char* usage) {
    if (!message.empty()) std::fprintf(stderr, "%s: %s\n", program, message.c_str());
    std::fputs(usage, stderr);
    return 2;
}

bool parseInteger(const std::string& text, long lo, long hi, long* out) {
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an old ERANGE would reject a good
    // number.
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno == ERANGE || v < lo || v > hi) return false;
    *out = v;
    return true;
}

bool parseNumber(const std::string& text, double* out) { return parseReal(text, out, std::strtod); }
bool parseNumber(const std::string& text, float* out) { return parseReal(text, out, std::strtof); }

}  // namespace vesh::tools
