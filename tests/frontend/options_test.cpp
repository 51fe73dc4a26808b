/*
 * Runs app_parse_options on made-up command lines and checks the status it returns, the options it
 * fills in and the text it writes to its two streams. parse() builds the argument array, hands the
 * parser temporary files as streams and gathers the results in one parse_result. Status -1 means
 * the program goes on, 0 that help was printed and 1 that the command line was refused. Accepted
 * lines run as a parameterised suite, while help and refusals loop over their own cases.
 */
#include "app_options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct parse_result {
    int status;
    app_options options;
    std::string out;
    std::string err;
};

// Takes over the stream: it is closed here, which also deletes a file made by tmpfile, so the
// caller must not use it again.
std::string read_all(std::FILE *f)
{
    // The parser leaves the position after its last write, and C requires a repositioning between
    // writing to a stream and reading from it.
    std::rewind(f);
    std::string s;
    char buffer[512];
    std::size_t n;
    // The buffer is not null-terminated, so the count sets the length: 600 bytes arrive as 512,
    // then 88.
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        s.append(buffer, n);
    std::fclose(f);
    return s;
}

parse_result parse(std::vector<std::string> args)
{
    // Must come before the pointers are collected, since inserting can move the strings and leave
    // earlier pointers dangling.
    args.insert(args.begin(), "krvx-panorama");
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    // As in main, argv[argc] is null and not counted: {"--rom", "a.bin"} gives a count of 3 and
    // four pointers.
    argv.push_back(nullptr);
    std::FILE *out = std::tmpfile();
    std::FILE *err = std::tmpfile();
    parse_result r;
    r.status = app_parse_options(static_cast<int>(args.size()), argv.data(), r.options, out, err);
    r.out = read_all(out);
    r.err = read_all(err);
    return r;
}

// The name becomes part of the test's name, so it must be unique and free of spaces and dashes.
struct option_case {
    const char *name;
    std::vector<std::string> args;
    std::string rom, patch, config;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// option_case.
void PrintTo(const option_case &c, std::ostream *os) { *os << c.name; }

class OptionForms : public testing::TestWithParam<option_case> {};

TEST_P(OptionForms, GivePathsAndGoOn)
{
    const option_case &c = GetParam();
    const parse_result r = parse(c.args);
    EXPECT_EQ(r.status, -1) << r.err;
    EXPECT_EQ(r.options.rom_path, c.rom);
    EXPECT_EQ(r.options.patch_path, c.patch);
    EXPECT_EQ(r.options.config_path, c.config);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

const option_case option_cases[] = {
    {"Nothing", {}, "", "", "./config.json"},
    {"LongSeparate", {"--rom", "a.bin"}, "a.bin", "", "./config.json"},
    {"LongEquals", {"--rom=a.bin", "--patch=p.ips"}, "a.bin", "p.ips", "./config.json"},
    {"ShortSeparate", {"-r", "a.bin", "-c", "my.json"}, "a.bin", "", "my.json"},
    {"ShortJoined", {"-ra.bin", "-pp.ips"}, "a.bin", "p.ips", "./config.json"},
    {"PositionalRom", {"game.md"}, "game.md", "", "./config.json"},
    {"PositionalBeforeOptions", {"game.md", "-p", "p.ips"}, "game.md", "p.ips", "./config.json"},
    {"DashDashEndsOptions", {"--", "--rom"}, "--rom", "", "./config.json"},
};

INSTANTIATE_TEST_SUITE_P(CommandLine, OptionForms, testing::ValuesIn(option_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(CommandLine, HelpPrintsUsageAndOptionsAndExitsZero)
{
    for (const char *form : {"--help", "-h"}) {
        // The valid option after the help form must not turn the result into -1.
        const parse_result r = parse({form, "--rom", "x"});
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("Usage: krvx-panorama"), std::string::npos);
        // The values by the names the README and docs/images.md give them.
        EXPECT_NE(r.out.find("[--rom GAME] [--patch PATCH.ips] [--config FILE]"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("\nKRVX Panorama\n"), std::string::npos);
        for (const char *text : {"show this help message and exit", "Path to ROM file",
                                 "Path to IPS patch file", "Path to config file"})
            EXPECT_NE(r.out.find(text), std::string::npos) << text;
    }
}

TEST(CommandLine, WhatItCannotUsePrintsErrorAndUsageAndExitsOne)
{
    // A missing value is reported under the form typed (-p), an empty or repeated one under the
    // long name (--rom for -r). A ROM given by option wins over a bare word even when the word
    // comes first, so game.md is the extra one.
    const struct {
        std::vector<std::string> args;
        const char *error;
    } cases[] = {
        {{"--frobnicate"}, "error: unknown option --frobnicate\n"},
        {{"-x", "game.md"}, "error: unknown option -x\n"},
        {{"--rom"}, "error: option --rom needs a value\n"},
        {{"-p"}, "error: option -p needs a value\n"},
        // A word that names no game would be dropped.
        {{"--rom", "a.bin", "extra"},
         "error: extra argument extra (the game is named already: a.bin)\n"},
        {{"game.md", "--rom", "a.bin"},
         "error: extra argument game.md (the game is named already: a.bin)\n"},
        {{"one.md", "two.md"},
         "error: extra argument two.md (the game is named already: one.md)\n"},
        // An empty value names no file, in any form.
        {{"--rom="}, "error: option --rom names no file\n"},
        {{"-r", ""}, "error: option --rom names no file\n"},
        {{"game.md", "--patch="}, "error: option --patch names no file\n"},
        {{"--config", ""}, "error: option --config names no file\n"},
        // One of two values would go unused, in whatever forms they are written.
        {{"--rom", "a.bin", "--rom", "b.bin"},
         "error: option --rom is given twice (a.bin, then b.bin); give it once\n"},
        {{"-ra.bin", "--rom=a.bin"},
         "error: option --rom is given twice (a.bin, then a.bin); give it once\n"},
        {{"game.md", "-p", "one.ips", "--patch", "two.ips"},
         "error: option --patch is given twice (one.ips, then two.ips); give it once\n"},
        {{"-c", "a.json", "-c", "b.json", "game.md"},
         "error: option --config is given twice (a.json, then b.json); give it once\n"},
        {{"--config=./config.json", "--config=./config.json"},
         "error: option --config is given twice (./config.json, then ./config.json); give it "
         "once\n"},
    };
    for (const auto &c : cases) {
        const parse_result r = parse(c.args);
        EXPECT_EQ(r.status, 1) << c.error;
        // Searching backwards from position 0 can match only there, so the error has to open the
        // output, ahead of the usage text.
        EXPECT_EQ(r.err.rfind(c.error, 0), 0u) << r.err;
        EXPECT_NE(r.err.find("Usage: krvx-panorama"), std::string::npos);
        EXPECT_EQ(r.out, "");
    }
}

} // namespace
