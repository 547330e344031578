#include "app/cli/cli_args.hpp"

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>

#include "app/cli/cli_options.hpp"
#include "app/core/download.hpp"

namespace {

bool is_option(std::string_view word) { return word.size() > 1 && word[0] == '-'; }

// An option word taken apart: its row of the table, and the value "--long=value" carries.
struct NamedOption {
  const CliOptionRow* row = nullptr;  // null: no option of the table
  std::optional<std::string_view> attached;
};

// The option `word` names: "-x", "--long", or "--long=value" for one that takes a value.
// A short option's value is always the next word ("-dout" is no option).
NamedOption named_option(std::string_view word) {
  for (const CliOptionRow& row : kCliOptions) {
    if (row.short_name != '\0' && word.size() == 2 && word[1] == row.short_name)
      return {&row, std::nullopt};
    if (!word.starts_with("--")) continue;
    const std::string_view rest = word.substr(2);
    if (rest == row.long_name) return {&row, std::nullopt};
    if (!row.argument.empty() && rest.starts_with(row.long_name) &&
        rest.size() > row.long_name.size() && rest[row.long_name.size()] == '=')
      return {&row, rest.substr(row.long_name.size() + 1)};
  }
  return {};
}

// `value` as a count from `least` to `most`: decimal digits only; nullopt otherwise.
std::optional<int> count_in(std::string_view value, int least, int most) {
  int count = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
  if (value.empty() || value[0] == '-' || error != std::errc() ||
      end != value.data() + value.size() || count < least || count > most)
    return std::nullopt;
  return count;
}

CliArgs usage_error(std::string error) {
  CliArgs args;
  args.mode = CliMode::usage_error;
  args.error = std::move(error);
  return args;
}

// The modes asked for; which one holds is decided once every word is read.
struct Modes {
  bool resolve = false, download = false, convert = false, help = false, version = false;
};

// Sets `field` to the option's value; the usage error when it is missing or empty.
std::string take(std::string& field, std::string_view word, const std::string& value,
                 std::string_view wanted) {
  if (value.empty()) return std::string(word) + " needs " + std::string(wanted);
  field = value;
  return {};
}

// What each option of the table does: sets its field of `args` from `value` (empty for an
// option without one, or when the word is missing). `word` is the option as given.
// Returns the usage error; empty when none.
std::string set_option(CliArgs& args, Modes& modes, CliOption option, std::string_view word,
                       const std::string& value) {
  switch (option) {
    case CliOption::resolve: modes.resolve = true; break;
    case CliOption::download: modes.download = true; break;
    case CliOption::convert: modes.convert = true; break;
    case CliOption::help: modes.help = true; break;
    case CliOption::version: modes.version = true; break;
    case CliOption::quiet: args.quiet = true; break;
    case CliOption::continue_: args.resume = true; break;
    case CliOption::dir: return take(args.directory, word, value, "a directory");
    case CliOption::output:
      if (!args.output.empty()) return "-o given twice";
      return take(args.output, word, value, "a file (\"-\": standard output)");
    case CliOption::codes_from:
      if (!args.codes_file.empty()) return "-a given twice";
      return take(args.codes_file, word, value, "a file");
    case CliOption::service:
      if (auto error = take(args.service, word, value, "HOST[:PORT]"); !error.empty()) return error;
      if (!is_service_host(args.service)) return "--service: not a host[:port]: " + args.service;
      break;
    case CliOption::retries:
      if (value.empty()) return std::string(word) + " needs a number";
      args.retries = count_in(value, 0, kMaxRetries);
      if (!args.retries)
        return "--retries: not a number from 0 to " + std::to_string(kMaxRetries) + ": " + value;
      break;
    case CliOption::concurrent:
      if (value.empty()) return std::string(word) + " needs a number";
      args.concurrent = count_in(value, 1, kMaxConcurrent);
      if (!args.concurrent)
        return "-N: not a number from 1 to " + std::to_string(kMaxConcurrent) + ": " + value;
      break;
    case CliOption::format:
      if (value.empty()) return std::string(word) + " needs ts or m4a";
      if (value != "ts" && value != "m4a") return "--format: not ts or m4a: " + value;
      args.format = value == "m4a" ? SoundFormat::m4a : SoundFormat::ts;
      break;
    case CliOption::archive:
      if (!args.archive.empty()) return "--archive given twice";
      return take(args.archive, word, value, "a file");
  }
  return {};
}

// Whether `file` ends in ".m4a", any case.
bool names_m4a(std::string_view file) {
  if (file.size() < 4) return false;
  std::string end(file.substr(file.size() - 4));
  for (char& c : end) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return end == ".m4a";
}

// The checks of --download's format: -o FILE ending in ".m4a" chooses m4a; the error, or
// empty.
std::string check_format(CliArgs& args) {
  if (!names_m4a(args.output)) return {};
  if (args.format == SoundFormat::ts) return "-o " + args.output + " names an M4A file, not --format ts";
  args.format = SoundFormat::m4a;
  return {};
}

// The checks of --convert: files, and no option of the downloads; the error, or empty.
std::string check_convert(const CliArgs& args) {
  if (!args.codes_file.empty()) return "-a goes with --resolve and --download";
  if (!args.archive.empty()) return "--archive goes with --resolve and --download";
  if (!args.service.empty()) return "--service goes with --resolve and --download";
  if (args.retries || args.concurrent || args.format || args.resume)
    return "--retries, -N, --format and -c go with --download";
  if (args.codes.empty()) return "no file given";
  if (!args.output.empty() && !args.directory.empty()) return "-o and -d exclude each other";
  if (!args.output.empty() && args.codes.size() > 1) return "-o takes one file, not several";
  if (args.output == "-") return "-o -: an M4A file can't be written to a stream";
  return {};
}

// The checks of --resolve and --download; the error, or empty.
std::string check_codes(CliArgs& args, bool resolve) {
  if (resolve && !args.directory.empty()) return "-d goes with --download";
  if (resolve && !args.output.empty()) return "-o goes with --download";
  if (resolve && args.retries) return "--retries goes with --download";
  if (resolve && args.concurrent) return "-N goes with --download";
  if (resolve && args.format) return "--format goes with --download";
  if (resolve && args.resume) return "-c goes with --download";
  if (args.codes.empty() && args.codes_file.empty()) return "no code given";
  if (args.output == "-" && !args.archive.empty())
    return "--archive records saved files; -o - saves none";
  if (args.output == "-" && args.resume) return "-c keeps a file to go on with; -o - keeps none";
  if (!args.output.empty() && !args.directory.empty()) return "-o and -d exclude each other";
  if (!args.output.empty() && (args.codes.size() > 1 || !args.codes_file.empty()))
    return "-o takes one code, not several or -a";
  if (args.output == "-" && args.format == SoundFormat::m4a)
    return "-o - --format m4a: an M4A file can't be written to a stream";
  return check_format(args);
}

// The mode once every word is read: one of --resolve, --download and --convert, and codes
// (or files) to work on.
CliArgs checked(CliArgs args, Modes modes) {
  if (modes.help) {
    args.mode = CliMode::help;
    return args;
  }
  if (modes.version) {
    args.mode = CliMode::version;
    return args;
  }
  const int asked = int{modes.resolve} + int{modes.download} + int{modes.convert};
  if (asked > 1) return usage_error("--resolve, --download and --convert exclude each other");
  if (asked == 0) return usage_error("say --resolve, --download or --convert");
  std::string error = modes.convert ? check_convert(args) : check_codes(args, modes.resolve);
  if (!error.empty()) return usage_error(std::move(error));
  args.mode = modes.convert ? CliMode::convert : modes.resolve ? CliMode::resolve : CliMode::download;
  return args;
}

}  // namespace

CliArgs parse_cli_args(const std::vector<std::string>& words) {
  CliArgs args;
  if (words.empty()) return args;
  Modes modes;
  bool options_end = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (options_end || !is_option(word)) {
      if (!is_utf8_text(word)) return usage_error("a code is not UTF-8 text");
      args.codes.emplace_back(word);
      continue;
    }
    if (word == "--") {
      options_end = true;
      continue;
    }
    const NamedOption named = named_option(word);
    if (!named.row) return usage_error("unknown option " + std::string(word));
    std::string value;
    if (named.attached) value = *named.attached;
    else if (!named.row->argument.empty() && i + 1 < words.size()) value = words[++i];
    std::string error = set_option(args, modes, named.row->option, word, value);
    if (!error.empty()) return usage_error(std::move(error));
  }
  return checked(std::move(args), modes);
}

std::vector<std::string> codes_in_text(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<std::string> codes;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const std::size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) continue;
    line = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
    codes.emplace_back(line);
  }
  return codes;
}

