// The command line's words: which mode, which codes, which options, and what is refused.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/cli/cli_args.hpp"
#include "app/cli/cli_options.hpp"

namespace {

using Words = std::vector<std::string>;

// With no words at all the parser picks the window mode, whereas a lone code without a mode flag
// is a usage error (see the refusal table below).
TEST(CliArgs, NoWordOpensTheWindow) {
  EXPECT_EQ(parse_cli_args({}).mode, CliMode::window);
}

// Each row gives the words and every field expected back. The rows show that the mode flag may
// follow the codes, that a repeated code is kept twice in the order given, and that "-d DIR",
// "--dir DIR" and "--dir=VALUE" all set the same directory.
TEST(CliArgs, ReadsModesCodesAndOptions) {
  const struct {
    Words words;
    CliMode mode;
    Words codes;
    std::string codes_file;
    std::string directory;
    bool quiet;
  } cases[] = {
      {{"--resolve", "1001"}, CliMode::resolve, {"1001"}, "", "", false},
      {{"--resolve", "1001", "seg-404", "1001"}, CliMode::resolve, {"1001", "seg-404", "1001"}, "", "", false},
      {{"1001", "--resolve"}, CliMode::resolve, {"1001"}, "", "", false},
      {{"--download", "1001"}, CliMode::download, {"1001"}, "", "", false},
      {{"--download", "1001", "-d", "out", "-q"}, CliMode::download, {"1001"}, "", "out", true},
      {{"-q", "--download", "--dir", "a b", "x"}, CliMode::download, {"x"}, "", "a b", true},
      {{"--download", "--dir=out/sub", "x"}, CliMode::download, {"x"}, "", "out/sub", false},
      {{"--download", "-a", "codes.txt"}, CliMode::download, {}, "codes.txt", "", false},
      {{"--download", "-a", "-"}, CliMode::download, {}, "-", "", false},
      {{"--download", "--codes-from=list", "7"}, CliMode::download, {"7"}, "list", "", false},
      {{"--resolve", "-a", "-", "--quiet"}, CliMode::resolve, {}, "-", "", true},
      // A lone "-" is no option; after "--" nothing is.
      {{"--resolve", "-"}, CliMode::resolve, {"-"}, "", "", false},
      {{"--download", "--", "-q", "--help"}, CliMode::download, {"-q", "--help"}, "", "", false},
      // The directory is a word of its own, whatever it looks like.
      {{"--download", "-d", "-q", "1"}, CliMode::download, {"1"}, "", "-q", false},
      {{"--download", "-d", "运河", "1"}, CliMode::download, {"1"}, "", "运河", false},
  };
  // The rows share one loop, so SCOPED_TRACE labels a failure with its row's words. Streaming
  // args.error after the mode check shows the parser's message when a row unexpectedly becomes a
  // usage error.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    const CliArgs args = parse_cli_args(c.words);
    EXPECT_EQ(args.mode, c.mode) << args.error;
    EXPECT_EQ(args.codes, c.codes);
    EXPECT_EQ(args.codes_file, c.codes_file);
    EXPECT_EQ(args.directory, c.directory);
    EXPECT_EQ(args.quiet, c.quiet);
  }
}

// -o names one file (or "-") for one code given on the command line.
TEST(CliArgs, OutputTakesAFileForOneCode) {
  // Only the output differs between rows. Every row is download mode with the one code "1001", so
  // the loop checks both as constants; the last row shows that an empty output means no -o was
  // given.
  const struct {
    Words words;
    std::string output;
  } cases[] = {
      {{"--download", "1001", "-o", "x.ts"}, "x.ts"},
      {{"-o", "-", "--download", "1001"}, "-"},
      {{"--download", "--output=a b/运河", "1001"}, "a b/运河"},
      {{"--download", "1001", "--output", "/abs/x"}, "/abs/x"},
      // The file is a word of its own, whatever it looks like.
      {{"--download", "-o", "-q", "1001"}, "-q"},
      {{"--download", "1001"}, ""},
  };
  // A value after -o is taken whole even when it is "-" or looks like an option, and
  // "--output=VALUE" may hold blanks and slashes.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    const CliArgs args = parse_cli_args(c.words);
    EXPECT_EQ(args.mode, CliMode::download) << args.error;
    EXPECT_EQ(args.codes, Words{"1001"});
    EXPECT_EQ(args.output, c.output);
  }
}

// Help and version are taken even after a mode and codes. In the one row with both, "--version" is
// given first and help still wins.
TEST(CliArgs, HelpAndVersionWinOverTheRest) {
  const struct {
    Words words;
    CliMode mode;
  } cases[] = {
      {{"--help"}, CliMode::help},
      {{"-h"}, CliMode::help},
      {{"--version"}, CliMode::version},
      {{"--download", "1001", "--help"}, CliMode::help},
      {{"--resolve", "--version"}, CliMode::version},
      {{"--version", "--help"}, CliMode::help},
      {{"--resolve", "--download", "--help"}, CliMode::help},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    EXPECT_EQ(parse_cli_args(c.words).mode, c.mode);
  }
}

// Each message is compared whole, so its wording is part of the contract: changing a message means
// changing its row. "-dout" is refused rather than split into -d and a glued value. "--help
// --bogus" is refused, so an unknown option outweighs help.
TEST(CliArgs, RefusesWhatItCantDo) {
  const struct {
    Words words;
    std::string error;
  } cases[] = {
      {{"--fetch", "1001"}, "unknown option --fetch"},
      {{"--download", "1001", "-x"}, "unknown option -x"},
      {{"--download", "-dout", "1"}, "unknown option -dout"},
      {{"--help", "--bogus"}, "unknown option --bogus"},
      {{"1001"}, "say --resolve, --download or --convert"},
      {{"-q"}, "say --resolve, --download or --convert"},
      {{"--resolve"}, "no code given"},
      {{"--download", "-q", "-d", "out"}, "no code given"},
      {{"--download", "--", }, "no code given"},
      {{"--resolve", "--download", "1"}, "--resolve, --download and --convert exclude each other"},
      {{"--convert", "--download", "1"}, "--resolve, --download and --convert exclude each other"},
      {{"--resolve", "1", "-d", "out"}, "-d goes with --download"},
      {{"--download", "1", "-d"}, "-d needs a directory"},
      {{"--download", "1", "--dir="}, "--dir= needs a directory"},
      {{"--download", "-a"}, "-a needs a file"},
      {{"--download", "-a", "x", "-a", "y"}, "-a given twice"},
      {{"--resolve", "1", "--service"}, "--service needs HOST[:PORT]"},
      {{"--resolve", "1", "--service="}, "--service= needs HOST[:PORT]"},
      {{"--resolve", "1", "--service", "a b"}, "--service: not a host[:port]: a b"},
      {{"--download", "1", "-o"}, "-o needs a file (\"-\": standard output)"},
      {{"--download", "1", "--output="}, "--output= needs a file (\"-\": standard output)"},
      {{"--download", "1", "-o", "a", "-o", "b"}, "-o given twice"},
      {{"--resolve", "1", "-o", "-"}, "-o goes with --download"},
      {{"--download", "1", "-o", "x", "-d", "out"}, "-o and -d exclude each other"},
      {{"--download", "1", "2", "-o", "x"}, "-o takes one code, not several or -a"},
      {{"--download", "1", "1", "-o", "-"}, "-o takes one code, not several or -a"},
      {{"--download", "-a", "codes", "-o", "x"}, "-o takes one code, not several or -a"},
      {{"--download", "-o", "x"}, "no code given"},
      {{"--download", "1", "--retries"}, "--retries needs a number"},
      {{"--download", "1", "--retries="}, "--retries= needs a number"},
      {{"--download", "1", "--retries", "101"}, "--retries: not a number from 0 to 100: 101"},
      {{"--download", "1", "--retries", "-1"}, "--retries: not a number from 0 to 100: -1"},
      {{"--download", "1", "--retries=+2"}, "--retries: not a number from 0 to 100: +2"},
      {{"--download", "1", "--retries", "2x"}, "--retries: not a number from 0 to 100: 2x"},
      {{"--download", "1", "--retries", " 2"}, "--retries: not a number from 0 to 100:  2"},
      {{"--download", "1", "--retries", "99999999999"},
       "--retries: not a number from 0 to 100: 99999999999"},
      {{"--resolve", "1", "--retries", "2"}, "--retries goes with --download"},
      {{"--retries=0", "--resolve", "1"}, "--retries goes with --download"},
      // Only whole names of the table, and "=" only where a value is taken.
      {{"--download", "1", "--quiet=yes"}, "unknown option --quiet=yes"},
      {{"--help=1"}, "unknown option --help=1"},
      {{"--download", "1", "--di", "x"}, "unknown option --di"},
      {{"--download", "1", "--dirx=y"}, "unknown option --dirx=y"},
      {{"--download", "1", "-qd", "x"}, "unknown option -qd"},
      {{"--download", "1", "---dir", "x"}, "unknown option ---dir"},
  };
  // Every refusal must come back as CliMode::usage_error with the exact text, whatever else the
  // words held.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    const CliArgs args = parse_cli_args(c.words);
    EXPECT_EQ(args.mode, CliMode::usage_error);
    EXPECT_EQ(args.error, c.error);
  }
}

// -c keeps a download to go on with: a file in a directory or at -o FILE, never a stream.
TEST(CliArgs, ContinueGoesWithADownloadToAFile) {
  // -c and --continue both set resume, before or after the mode, and also alongside -o naming a
  // file.
  for (const Words& words : {Words{"--download", "1", "-c"}, Words{"--continue", "--download", "1"},
                             Words{"--download", "1", "-c", "-o", "x.m4a"}}) {
    SCOPED_TRACE(::testing::PrintToString(words));
    const CliArgs args = parse_cli_args(words);
    EXPECT_EQ(args.mode, CliMode::download) << args.error;
    EXPECT_TRUE(args.resume);
  }
  // Without -c, resume stays false.
  EXPECT_FALSE(parse_cli_args({"--download", "1"}).resume);
  // -c is refused with "-o -", since a stream keeps nothing to go on with. With --convert it gets
  // the shared message naming every download-only option.
  const struct {
    Words words;
    std::string error;
  } refused[] = {
      {{"--download", "1", "-o", "-", "-c"}, "-c keeps a file to go on with; -o - keeps none"},
      {{"--resolve", "1", "--continue"}, "-c goes with --download"},
      {{"--convert", "a.ts", "-c"}, "--retries, -N, --format and -c go with --download"},
      {{"--download", "1", "--continue=yes"}, "unknown option --continue=yes"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    const CliArgs args = parse_cli_args(c.words);
    EXPECT_EQ(args.mode, CliMode::usage_error);
    EXPECT_EQ(args.error, c.error);
  }
}

// --format, or an -o FILE ending in ".m4a" in any case, chooses how a sound is saved;
// left unchosen, a download saves .ts.
TEST(CliArgs, FormatComesFromTheOptionOrTheOutputsName) {
  // nullopt means no format was chosen. An -o name chooses m4a by its ".m4a" ending in any letter
  // case, so "dir/X.M4A" counts. A bare "m4a" without the dot does not, and "x.ts" leaves the
  // format unchosen rather than choosing ts.
  const struct {
    Words words;
    std::optional<SoundFormat> format;
  } cases[] = {
      {{"--download", "1"}, std::nullopt},
      {{"--download", "1", "--format", "m4a"}, SoundFormat::m4a},
      {{"--download", "1", "--format=ts"}, SoundFormat::ts},
      {{"--download", "1", "-o", "x.m4a"}, SoundFormat::m4a},
      {{"--download", "1", "-o", "dir/X.M4A"}, SoundFormat::m4a},
      {{"--download", "1", "-o", "x.m4a", "--format", "m4a"}, SoundFormat::m4a},
      {{"--download", "1", "-o", "x.ts"}, std::nullopt},
      {{"--download", "1", "-o", "m4a"}, std::nullopt},
      {{"--download", "1", "-o", "-", "--format", "ts"}, SoundFormat::ts},
  };
  // Every row must parse as a download; only the chosen format is compared.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    const CliArgs args = parse_cli_args(c.words);
    EXPECT_EQ(args.mode, CliMode::download) << args.error;
    EXPECT_EQ(args.format, c.format);
  }
}

// --convert takes files, not codes, and only the options that say where the M4A files go.
TEST(CliArgs, ConvertTakesFilesAndWhereToPutThem) {
  // --convert puts its file names in codes, the same field that resolve and download use, and
  // accepts -d and -q beside them.
  const CliArgs many = parse_cli_args({"--convert", "a.ts", "b c.ts", "-d", "out", "-q"});
  EXPECT_EQ(many.mode, CliMode::convert) << many.error;
  EXPECT_EQ(many.codes, (Words{"a.ts", "b c.ts"}));
  EXPECT_EQ(many.directory, "out");
  EXPECT_TRUE(many.quiet);
  // As with the other modes, the mode flag may come after the file it applies to.
  const CliArgs one = parse_cli_args({"a.ts", "--convert", "-o", "x.m4a"});
  EXPECT_EQ(one.mode, CliMode::convert) << one.error;
  EXPECT_EQ(one.output, "x.m4a");

  // "-o -" is refused outright for --convert, but for --download only together with --format m4a.
  // An -o ending in ".m4a" conflicts with an explicit "--format ts".
  const struct {
    Words words;
    std::string error;
  } refused[] = {
      {{"--convert"}, "no file given"},
      {{"--convert", "a.ts", "b.ts", "-o", "x.m4a"}, "-o takes one file, not several"},
      {{"--convert", "a.ts", "-o", "x.m4a", "-d", "out"}, "-o and -d exclude each other"},
      {{"--convert", "a.ts", "-o", "-"}, "-o -: an M4A file can't be written to a stream"},
      {{"--convert", "a.ts", "--format", "m4a"}, "--retries, -N, --format and -c go with --download"},
      {{"--convert", "a.ts", "-N", "2"}, "--retries, -N, --format and -c go with --download"},
      {{"--convert", "-a", "list"}, "-a goes with --resolve and --download"},
      {{"--convert", "a.ts", "--archive", "x"}, "--archive goes with --resolve and --download"},
      {{"--convert", "a.ts", "--service", "h"}, "--service goes with --resolve and --download"},
      {{"--resolve", "1", "--format", "m4a"}, "--format goes with --download"},
      {{"--download", "1", "--format"}, "--format needs ts or m4a"},
      {{"--download", "1", "--format", "M4A"}, "--format: not ts or m4a: M4A"},
      {{"--download", "1", "-o", "x.m4a", "--format", "ts"}, "-o x.m4a names an M4A file, not --format ts"},
      {{"--download", "1", "-o", "-", "--format", "m4a"},
       "-o - --format m4a: an M4A file can't be written to a stream"},
  };
  // Each conversion refusal must be a usage error carrying exactly the row's message.
  for (const auto& c : refused) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    const CliArgs args = parse_cli_args(c.words);
    EXPECT_EQ(args.mode, CliMode::usage_error);
    EXPECT_EQ(args.error, c.error);
  }
}

// The service value is stored as given, whether written before or after the mode, and in either
// the spaced or the "=" form.
TEST(CliArgs, ServiceIsTakenAsGiven) {
  for (const Words& words : {Words{"--resolve", "1", "--service", "music.example:8080"},
                             Words{"--service=music.example:8080", "--download", "1"}}) {
    SCOPED_TRACE(::testing::PrintToString(words));
    const CliArgs args = parse_cli_args(words);
    EXPECT_NE(args.mode, CliMode::usage_error) << args.error;
    EXPECT_EQ(args.service, "music.example:8080");
  }
  // Without --service the field stays empty.
  EXPECT_EQ(parse_cli_args({"--resolve", "1"}).service, "");
}

// retries stays nullopt unless given. Leading zeros are read as decimal ("007" gives 7), and a
// later --retries replaces an earlier one. The bounds 0 and 100 are both accepted, while 101, -1,
// "+2" and " 2" are refused in the table above.
TEST(CliArgs, RetriesAreACountFromZeroToAHundred) {
  const struct {
    Words words;
    std::optional<int> retries;
  } cases[] = {
      {{"--download", "1"}, std::nullopt},
      {{"--download", "1", "--retries", "0"}, 0},
      {{"--download", "1", "--retries", "3"}, 3},
      {{"--retries=100", "--download", "1"}, 100},
      {{"--download", "--retries", "007", "1"}, 7},
      {{"--download", "--retries", "2", "--retries", "5", "1"}, 5},  // the last one counts
  };
  // Each row must also leave the one code "1" in place, so the number is never mistaken for a
  // code.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    const CliArgs args = parse_cli_args(c.words);
    EXPECT_EQ(args.mode, CliMode::download) << args.error;
    EXPECT_EQ(args.retries, c.retries);
    EXPECT_EQ(args.codes, Words{"1"});
  }
}

// A port, when present, must be 1 to 65535 with no extra digits, so "host:0", "host:65536" and
// "host:080000" fail. Schemes, paths, brackets, blanks, a leading dot, a trailing hyphen, two
// colons and control characters are all refused.
TEST(IsServiceHost, AHostWithAnOptionalPort) {
  const struct {
    const char* value;
    bool host;
  } cases[] = {
      {"127.0.0.1:18431", true}, {"music.example", true}, {"a", true}, {"x-y_z.example:1", true},
      {"MUSIC.example:65535", true},
      {"", false}, {":80", false}, {"host:", false}, {"host:0", false}, {"host:65536", false},
      {"host:080000", false}, {"host:8a", false}, {"host:-1", false}, {"a b", false},
      {"http://host", false}, {"host/path", false}, {"[::1]:80", false}, {".host", false},
      {"host-", false}, {"host:80:80", false}, {"ho\nst", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_service_host(c.value), c.host) << c.value;
  }
}

// The usage text must contain each of these fragments and end in a newline, so that printing it
// leaves the terminal on a fresh line.
TEST(CliArgs, UsageNamesEveryOptionAndEndsItsLines) {
  const std::string usage = usage_text();
  for (const char* word : {"--resolve", "--download", "-d DIR", "-q", "-a FILE", "--help",
                           "--version", "64", "--service HOST[:PORT]", "69", "74", "-o FILE",
                           "141", "--retries N", "--format ts|m4a", "--convert FILE..."}) {
    EXPECT_NE(usage.find(word), std::string::npos) << word;
  }
  EXPECT_TRUE(usage.ends_with("\n"));
}

// A value the option's argument, as the usage names it, accepts; empty when the test knows
// none (a new argument's name wants a line here).
std::string sample_value(std::string_view argument) {
  // A repeating argument such as "FILE..." gets the same sample as "FILE".
  if (argument.ends_with("...")) argument.remove_suffix(3);
  if (argument == "FILE") return "x.ts";
  if (argument == "DIR") return "out";
  if (argument == "N") return "3";
  if (argument == "HOST[:PORT]") return "music.example:8080";
  // A choice list gets its first entry: "ts|m4a" yields "ts".
  if (const std::size_t bar = argument.find('|'); bar != std::string_view::npos)
    return std::string(argument.substr(0, bar));  // "ts|m4a": the first choice
  // Any other argument name yields empty, which the table test reports as a missing sample for
  // that option.
  return {};
}

// Each way of giving the option: "-x", "--long", and "--long=value" when it takes one.
std::vector<Words> option_words(const CliOptionRow& row, const std::string& value) {
  // Example: a row with short 'd', long "dir" and value "out" gives {"-d","out"}, {"--dir","out"}
  // and {"--dir=out"}. A row without an argument gives only {"-q"} and {"--quiet"}.
  const std::string long_name = "--" + std::string(row.long_name);
  std::vector<Words> forms;
  const auto add = [&](const std::string& name) {
    forms.push_back(value.empty() ? Words{name} : Words{name, value});
  };
  // A short_name of '\0' means the option has no short form, so only the long forms are produced.
  if (row.short_name != '\0') add(std::string{'-', row.short_name});
  add(long_name);
  if (!value.empty()) forms.push_back({long_name + "=" + value});
  return forms;
}

// Every option of the table is read, in each of its forms, and does something: beside one
// of the modes (or none, for a mode itself) it leaves no usage error and changes the result.
TEST(CliOptions, EveryOptionOfTheTableIsRead) {
  // The bare-code base has no mode, so a mode option added to it turns a usage error into a valid
  // result. The download and resolve bases let options that need a mode be read there.
  const Words bases[] = {{"1001"}, {"--download", "1001"}, {"--resolve", "1001"}};
  for (const CliOptionRow& row : kCliOptions) {
    const std::string value = sample_value(row.argument);
    // An option with an argument must have a sample value, and one without must have none;
    // otherwise the forms built below would be wrong.
    ASSERT_EQ(value.empty(), row.argument.empty())
        << "--" << row.long_name << ": no sample value for " << row.argument;
    for (const Words& option : option_words(row, value)) {
      SCOPED_TRACE(::testing::PrintToString(option));
      bool read = false;
      for (const Words& base : bases) {
        Words words = base;
        words.insert(words.end(), option.begin(), option.end());
        const CliArgs args = parse_cli_args(words);
        // An option counts as read if any base accepts it and the result differs from that base's
        // result alone. --retries, for instance, passes only through the download base. This
        // comparison needs CliArgs to support !=.
        read = read || (args.mode != CliMode::usage_error && args != parse_cli_args(base));
      }
      EXPECT_TRUE(read);
    }
  }
}

// The help shows each option of the table as the table has it: its heading in the options
// section ("  -a, --codes-from FILE", "      --retries N", ended by two blanks or the line's
// end), or a form begun by it (a mode).
TEST(CliOptions, HelpListsEveryOptionOfTheTable) {
  // For each table row, the help text must show the option in the form the table gives it.
  const std::string usage = usage_text();
  for (const CliOptionRow& row : kCliOptions) {
    const std::string long_name = "--" + std::string(row.long_name);
    // Options with a short form start "\n  -x, "; long-only ones are indented six spaces so that
    // all long names line up.
    std::string heading = row.short_name != '\0'
                              ? std::string("\n  -") + row.short_name + ", " + long_name
                              : "\n      " + long_name;
    if (!row.argument.empty()) heading += " " + std::string(row.argument);
    // The heading must be followed by two blanks or the end of the line. This keeps "--dir" from
    // matching inside a longer name or inside a heading with a different argument.
    const bool listed = usage.find(heading + "  ") != std::string::npos ||
                        usage.find(heading + "\n") != std::string::npos;
    // A mode option, with no short form and no argument, may instead appear in a usage line as the
    // program's name, the option and a blank.
    const bool a_mode = row.short_name == '\0' && row.argument.empty() &&
                        usage.find(" tavro-dl " + long_name + " ") != std::string::npos;
    EXPECT_TRUE(listed || a_mode) << long_name;
  }
}

}  // namespace

namespace {

// Each line is trimmed of spaces, tabs and carriage returns, and lines left empty are dropped.
// Blanks inside a code and repeated codes are kept as they stand.
TEST(CodesInText, OneCodeALineBlanksAndEmptyLinesAside) {
  const struct {
    std::string text;
    Words codes;
  } cases[] = {
      {"", {}},
      {"\n\r\n  \n", {}},
      {"1001", {"1001"}},
      {"1001\nseg-404\n", {"1001", "seg-404"}},
      {"1001\r\nseg-404\r\n", {"1001", "seg-404"}},
      {"  1001 \t\n\n\tempty\r", {"1001", "empty"}},
      {"\xEF\xBB\xBF" "1001\n", {"1001"}},
      {"a b\n", {"a b"}},  // a blank inside stays: the code is used as it stands
      {"1001\n1001\n", {"1001", "1001"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(codes_in_text(c.text), c.codes);
  }
}

}  // namespace

namespace {

// is_utf8_text accepts only well-formed UTF-8, rejecting the cut, stray, overlong, surrogate and
// out-of-range sequences listed.
TEST(Utf8Text, WellFormedOnly) {
  const struct {
    std::string text;
    bool well_formed;
  } cases[] = {
      {"", true},
      {"1001", true},
      {"運河東岸", true},
      {"é😀", true},
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
      {"\xff", false},              // never a UTF-8 byte
      {"\xe9", false},              // Latin-1 é
      {"\xe4\xb8", false},          // cut in a character
      {"a\x80", false},             // a stray trail byte
      {"\xC0\xAF", false},          // overlong "/"
      {"\xE0\x80\xAF", false},      // overlong "/"
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    EXPECT_EQ(is_utf8_text(c.text), c.well_formed);
  }
  // A code that is not well-formed UTF-8 makes the parser refuse the whole command line with this
  // message.
  const CliArgs args = parse_cli_args({"--resolve", "1001", "\xe9t\xe9"});
  EXPECT_EQ(args.mode, CliMode::usage_error);
  EXPECT_EQ(args.error, "a code is not UTF-8 text");
}

}  // namespace
