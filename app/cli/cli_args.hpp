// The program's command line: what to do, on which codes, where to save.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/file_name.hpp"
#include "app/core/service.hpp"
#include "text/cp936_unicode.hpp"  // is_utf8_text: a code must be UTF-8

enum class CliMode { window, resolve, download, convert, help, version, usage_error };

inline constexpr int kMaxRetries = 100;

struct CliArgs {
  CliMode mode = CliMode::window;
  std::vector<std::string> codes;  // as given, in order; --convert: the files
  std::string codes_file;          // -a FILE: one code a line; "-" is standard input
  std::string directory;           // -d DIR; empty: the current directory
  std::string output;              // -o FILE: the one code's file; "-": standard output;
                                   // empty: DIR/<title>.ts; --convert: the one M4A file
  // --format, or m4a for an -o FILE ending in ".m4a" (any case); not given: ts.
  std::optional<SoundFormat> format;
  bool quiet = false;              // -q: errors only
  bool resume = false;             // -c: keep a download that ends early, take it up again
  std::string service;             // --service HOST[:PORT]; empty: not given
  std::optional<int> retries;      // --retries N, 0 to kMaxRetries; not given: none
  std::optional<int> concurrent;   // -N N, 1 to kMaxConcurrent; not given: 1
  std::string archive;             // --archive FILE; empty: none
  std::string error;               // usage_error: what is wrong, one line

  bool operator==(const CliArgs&) const = default;
};

// `arguments` without the program's name, UTF-8. No argument at all: the window.
// --help or --version anywhere before "--" wins over everything but an unknown option.
CliArgs parse_cli_args(const std::vector<std::string>& arguments);

// The codes of a codes file: one a line, blanks around a code and empty lines ignored;
// lines may end "\n" or "\r\n", and a UTF-8 byte-order mark before the first is skipped.
std::vector<std::string> codes_in_text(std::string_view text);


// The usage, several lines, each ended by "\n".
std::string usage_text();
