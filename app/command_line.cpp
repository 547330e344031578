#include "app/command_line.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include "app/console.hpp"
#include "app/download.hpp"
#include "app/exit_status.hpp"
#include "app/handlers.hpp"
#include "app/interrupt.hpp"
#include "app/json_line.hpp"
#include "app/link_resolution.hpp"
#include "app/progress_view.hpp"
#include "app/texts.hpp"
#include "text/codepage.hpp"
#include "text/utf16.hpp"

#ifndef TAVRO_VERSION
#error "TAVRO_VERSION must give the program's version"
#endif

namespace {

// Writes "CODE: MESSAGE" on standard error; the message is code page 936.
void report(const std::string& code, const Text& message) {
  write_text(Stream::errors, code + ": " + cp936_to_utf8(message) + "\n");
}

// The codes named on the command line, then those of the codes file; false when the
// file can't be read.
bool collect_codes(const CliArgs& args, std::vector<std::string>& codes) {
  codes = args.codes;
  if (args.codes_file.empty()) return true;
  const std::optional<std::string> text = read_text_file(args.codes_file);
  if (!text) {
    write_text(Stream::errors, "tavro-dl: cannot read " + args.codes_file + "\n");
    return false;
  }
  for (std::string& code : codes_in_text(*text)) codes.push_back(std::move(code));
  return true;
}

// What link resolution finds for `code` (UTF-8), in UTF-8 for the JSON line.
ResolvedSound as_resolved_sound(const std::string& code, const ResolvedLinks& links) {
  ResolvedSound sound{code, cp936_to_utf8(links.title), cp936_to_utf8(links.file_name), {}};
  for (const Text& segment : links.segments) sound.segments.push_back(cp936_to_utf8(segment));
  return sound;
}

int resolve_one(const std::string& code) {
  const ResolvedLinks links = resolve_links(utf8_to_gbk(code));
  write_text(Stream::output, json_line(as_resolved_sound(code, links)));
  if (list_size(links.segments) > 0) return exit_status::kSuccess;
  report(code, texts::kNoLinks);
  return exit_status::kFailed;
}

// Resolves `code`, then downloads what was listed into `directory` under the sound's
// file name; nothing listed is reported and fetches nothing.
int download_one(const std::string& code, const std::filesystem::path& directory, bool quiet) {
  const ResolvedLinks links = resolve_links(utf8_to_gbk(code));
  if (list_size(links.segments) == 0) {
    report(code, texts::kNoLinks);
    return exit_status::kFailed;
  }
  ProgressView view(cp936_to_utf8(links.file_name), quiet);
  const DownloadOutcome outcome =
      download_segments(links.segments, directory, [&] { return links.file_name; },
                        [&](const DownloadProgress& progress) { view.show(progress); });
  const int status = exit_status::of_download(outcome);
  if (!outcome.save_error.empty()) {
    write_text(Stream::errors, code + ": " + outcome.save_error + "\n");  // path: reason
  }
  if (!quiet || status != exit_status::kSuccess) report(code, completion_message(outcome));
  return status;
}

// Ctrl+C: a progress line on the terminal gets its line ended, then the program ends
// through its exit hook, which lets a save under way finish first.
void on_interrupt(int status) {
  if (is_terminal(Stream::errors)) write_text(Stream::errors, "\n");
  end_program(status);
}

int run(const CliArgs& args) {
  std::vector<std::string> codes;
  if (!collect_codes(args, codes)) return exit_status::kFailed;
  const std::filesystem::path directory =
      path_from_utf8(args.directory.empty() ? "." : args.directory);
  start_program_state();
  handle_interrupts(on_interrupt);  // before the first request, which may start threads

  int status = exit_status::kSuccess;
  for (const std::string& code : codes) {
    const int outcome = args.mode == CliMode::resolve ? resolve_one(code)
                                                      : download_one(code, directory, args.quiet);
    status = exit_status::worse(status, outcome);
  }
  return status;
}

}  // namespace

int command_line_start(const CliArgs& args) {
  switch (args.mode) {
    case CliMode::help:
      write_text(Stream::output, usage_text());
      return exit_status::kSuccess;
    case CliMode::version:
      write_text(Stream::output, "tavro-dl " TAVRO_VERSION "\n");
      return exit_status::kSuccess;
    case CliMode::usage_error:
      write_text(Stream::errors, "tavro-dl: " + args.error + "\n" + usage_text());
      return exit_status::kUsage;
    case CliMode::resolve:
    case CliMode::download:
      return run(args);
    case CliMode::window:
      break;
  }
  return exit_status::kUsage;  // the window is program_start's
}
