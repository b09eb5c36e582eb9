#include "tools/common/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vesh::tools::CommandLine;
using vesh::tools::OptionSpec;
using vesh::tools::parseCommandLine;

const std::vector<OptionSpec> kKnown = {{"--block", 1}, {"--raw", 0}, {"--amp", 2}, {"--knob", 1}};

std::string describe(const CommandLine& cl) {
    std::string s;
    for (const auto& o : cl.options) {
        s += o.name;
        for (const auto& v : o.values) s += "=" + v;
        s += " ";
    }
    s += "|";
    for (const auto& p : cl.positionals) s += " " + p;
    return s;
}

TEST(CommandLine, SplitsOptionsAndPositionalsInAnyOrder) {
    struct Case {
        std::vector<std::string> args;
        std::string parsed;
    };
    const Case cases[] = {
        {{"--raw", "--block", "64", "m", "in", "out"}, "--raw --block=64 | m in out"},
        {{"m", "in", "out", "--raw", "--block", "64"}, "--raw --block=64 | m in out"},
        {{"m", "--block", "64", "in", "--raw", "out"}, "--block=64 --raw | m in out"},
        {{"--amp", "", "b.nam", "x"}, "--amp==b.nam | x"},
        {{"--knob", "gain=1", "--knob", "gain=0"}, "--knob=gain=1 --knob=gain=0 |"},
        {{"--block", "-6", "-"}, "--block=-6 | -"},
        {{"--", "--raw", "-x"}, "| --raw -x"},
        {{}, "|"},
    };
    for (const auto& c : cases) {
        CommandLine cl;
        std::string error;
        ASSERT_TRUE(parseCommandLine(c.args, kKnown, &cl, &error)) << error;
        EXPECT_EQ(describe(cl), c.parsed);
        EXPECT_FALSE(cl.help);
    }
}

TEST(CommandLine, RefusesUnknownOptionsAndMissingValues) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const Case cases[] = {
        {{"m", "--bogus"}, "unknown option --bogus"},
        {{"-x"}, "unknown option -x"},
        {{"m", "in", "--block"}, "--block needs a value"},
        {{"--amp", "a.nam"}, "--amp needs 2 values"},
    };
    for (const auto& c : cases) {
        CommandLine cl;
        std::string error;
        EXPECT_FALSE(parseCommandLine(c.args, kKnown, &cl, &error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(CommandLine, HelpStopsParsing) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"m", "-h", "--bogus"}, {"--raw", "--help", "--block"}}) {
        CommandLine cl;
        std::string error;
        EXPECT_TRUE(parseCommandLine(args, kKnown, &cl, &error)) << error;
        EXPECT_TRUE(cl.help);
    }
}

TEST(CommandLine, NumbersMustFillTheWholeWord) {
    long n = 7;
    EXPECT_TRUE(vesh::tools::parseInteger("64", 1, 65536, &n));
    EXPECT_EQ(n, 64);
    for (const char* bad : {"", "0", "65537", "6x", "99999999999999999999"})
        EXPECT_FALSE(vesh::tools::parseInteger(bad, 1, 65536, &n)) << bad;
    EXPECT_EQ(n, 64);

    double d = 0.0;
    float f = 0.0f;
    EXPECT_TRUE(vesh::tools::parseNumber("-6.5", &d));
    EXPECT_EQ(d, -6.5);
    EXPECT_TRUE(vesh::tools::parseNumber("0.25", &f));
    EXPECT_EQ(f, 0.25f);
    for (const char* bad : {"", "nan", "inf", "1e400", "0.5dB"}) EXPECT_FALSE(vesh::tools::parseNumber(bad, &d)) << bad;
    EXPECT_FALSE(vesh::tools::parseNumber("1e39", &f)) << "finite as a double, not as a float";
}

}  // namespace
