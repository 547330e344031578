#include "app/cli/cli_args.hpp"

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>

#include "app/core/download.hpp"

namespace {

bool is_option(std::string_view word) { return word.size() > 1 && word[0] == '-'; }

// Whether `word` names the option: "-x", "--long" or "--long=value".
bool names(std::string_view word, std::string_view short_name, std::string_view long_name) {
  return word == short_name || word == long_name ||
         (word.starts_with(long_name) && word.size() > long_name.size() &&
          word[long_name.size()] == '=');
}

// The option's value: what follows "=" in "--long=value", else the next word (which is
// then consumed); false when it is missing or empty.
bool take_value(const std::vector<std::string>& words, std::size_t& i,
                std::string_view long_name, std::string& value) {
  const std::string_view word = words[i];
  if (word.starts_with(long_name) && word.size() > long_name.size()) {
    value = word.substr(long_name.size() + 1);
  } else if (i + 1 < words.size()) {
    value = words[++i];
  } else {
    value.clear();
  }
  return !value.empty();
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

// The mode once every word is read: one of --resolve and --download, and codes to work on.
CliArgs checked(CliArgs args, bool resolve, bool download, bool help, bool version) {
  if (help) args.mode = CliMode::help;
  else if (version) args.mode = CliMode::version;
  else if (resolve && download) return usage_error("--resolve and --download exclude each other");
  else if (!resolve && !download) return usage_error("say --resolve or --download");
  else if (resolve && !args.directory.empty()) return usage_error("-d goes with --download");
  else if (resolve && !args.output.empty()) return usage_error("-o goes with --download");
  else if (resolve && args.retries) return usage_error("--retries goes with --download");
  else if (resolve && args.concurrent) return usage_error("-N goes with --download");
  else if (args.codes.empty() && args.codes_file.empty()) return usage_error("no code given");
  else if (args.output == "-" && !args.archive.empty())
    return usage_error("--archive records saved files; -o - saves none");
  else if (!args.output.empty() && !args.directory.empty())
    return usage_error("-o and -d exclude each other");
  else if (!args.output.empty() && (args.codes.size() > 1 || !args.codes_file.empty()))
    return usage_error("-o takes one code, not several or -a");
  else args.mode = resolve ? CliMode::resolve : CliMode::download;
  return args;
}

}  // namespace

CliArgs parse_cli_args(const std::vector<std::string>& words) {
  CliArgs args;
  if (words.empty()) return args;
  bool resolve = false, download = false, help = false, version = false, options_end = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (options_end || !is_option(word)) {
      if (!is_utf8_text(word)) return usage_error("a code is not UTF-8 text");
      args.codes.emplace_back(word);
    } else if (word == "--") {
      options_end = true;
    } else if (word == "--help" || word == "-h") {
      help = true;
    } else if (word == "--version") {
      version = true;
    } else if (word == "--resolve") {
      resolve = true;
    } else if (word == "--download") {
      download = true;
    } else if (word == "-q" || word == "--quiet") {
      args.quiet = true;
    } else if (names(word, "-d", "--dir")) {
      if (!take_value(words, i, "--dir", args.directory))
        return usage_error(std::string(word) + " needs a directory");
    } else if (names(word, "-o", "--output")) {
      if (!args.output.empty()) return usage_error("-o given twice");
      if (!take_value(words, i, "--output", args.output))
        return usage_error(std::string(word) + " needs a file (\"-\": standard output)");
    } else if (names(word, "", "--service")) {
      if (!take_value(words, i, "--service", args.service))
        return usage_error(std::string(word) + " needs HOST[:PORT]");
      if (!is_service_host(args.service))
        return usage_error("--service: not a host[:port]: " + args.service);
    } else if (names(word, "", "--retries")) {
      std::string value;
      if (!take_value(words, i, "--retries", value))
        return usage_error(std::string(word) + " needs a number");
      args.retries = count_in(value, 0, kMaxRetries);
      if (!args.retries)
        return usage_error("--retries: not a number from 0 to " + std::to_string(kMaxRetries) +
                           ": " + value);
    } else if (names(word, "-N", "--concurrent")) {
      std::string value;
      if (!take_value(words, i, "--concurrent", value))
        return usage_error(std::string(word) + " needs a number");
      args.concurrent = count_in(value, 1, kMaxConcurrent);
      if (!args.concurrent)
        return usage_error("-N: not a number from 1 to " + std::to_string(kMaxConcurrent) +
                           ": " + value);
    } else if (names(word, "", "--archive")) {
      if (!args.archive.empty()) return usage_error("--archive given twice");
      if (!take_value(words, i, "--archive", args.archive))
        return usage_error(std::string(word) + " needs a file");
    } else if (names(word, "-a", "--codes-from")) {
      if (!args.codes_file.empty()) return usage_error("-a given twice");
      if (!take_value(words, i, "--codes-from", args.codes_file))
        return usage_error(std::string(word) + " needs a file");
    } else {
      return usage_error("unknown option " + std::string(word));
    }
  }
  return checked(std::move(args), resolve, download, help, version);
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

bool is_utf8_text(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int trail = lead < 0x80 ? 0 : lead >= 0xC2 && lead <= 0xDF ? 1
                    : lead >= 0xE0 && lead <= 0xEF ? 2 : lead >= 0xF0 && lead <= 0xF4 ? 3 : -1;
    if (trail < 0 || i + static_cast<std::size_t>(trail) >= text.size()) return false;
    char32_t point = trail == 0 ? lead : lead & (0x3F >> trail);
    for (int k = 1; k <= trail; ++k) {
      const auto byte = static_cast<unsigned char>(text[i + k]);
      if ((byte & 0xC0) != 0x80) return false;
      point = point << 6 | (byte & 0x3F);
    }
    const bool overlong = (trail == 2 && point < 0x800) || (trail == 3 && point < 0x10000);
    if (overlong || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF) return false;
    i += static_cast<std::size_t>(trail) + 1;
  }
  return true;
}
