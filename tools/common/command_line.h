#pragma once

// The command-line conventions every program here follows: options may stand
// before, between or after the positional arguments ("--" ends the options);
// --help (or -h) prints the usage to stdout and exits 0; a wrong command line
// prints "program: message" and the usage to stderr and exits 2.

#include <string>
#include <vector>

namespace vesh::tools {

struct OptionSpec {
    std::string name;  // "--block"
    int values = 0;    // words taken after the name; 0 for a flag
};

struct Option {
    std::string name;
    std::vector<std::string> values;
};

struct CommandLine {
    std::vector<Option> options;  // in the order given; a repeated option appears each time
    std::vector<std::string> positionals;
    bool help = false;  // --help or -h was given; parsing stopped there
};

// Splits args (argv without the program name) into known options and
// positional arguments. A word starting with '-' other than a lone "-" is an
// option; an option's values are the words after it, whatever they look like
// ("--gain -6"). False with a message for an unknown option or a missing value.
bool parseCommandLine(const std::vector<std::string>& args, const std::vector<OptionSpec>& known, CommandLine* out,
                      std::string* error);

// The words after argv[0].
std::vector<std::string> argumentsOf(int argc, char** argv);

// Usage to stdout; returns exit status 0.
int showHelp(const char* usage);
// "program: message" (when message is not empty) and the usage to stderr;
// returns exit status 2.
int usageError(const char* program, const std::string& message, const char* usage);

// Whole-string numbers: a decimal integer in [lo, hi], a finite real.
bool parseInteger(const std::string& text, long lo, long hi, long* out);
bool parseNumber(const std::string& text, double* out);
bool parseNumber(const std::string& text, float* out);

}  // namespace vesh::tools
