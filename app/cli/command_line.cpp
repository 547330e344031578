#include "app/cli/command_line.hpp"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/system/console.hpp"
#include "app/core/archive.hpp"
#include "app/core/download.hpp"
#include "app/cli/exit_status.hpp"
#include "app/core/file_name.hpp"
#include "app/core/program_end.hpp"
#include "app/system/interrupt.hpp"
#include "app/cli/json_line.hpp"
#include "app/core/link_resolution.hpp"
#include "app/cli/progress_view.hpp"
#include "app/core/service.hpp"
#include "app/system/folders.hpp"
#include "app/core/texts.hpp"
#include "text/codepage.hpp"
#include "text/cp936_unicode.hpp"
#include "web/ascii.hpp"

#ifndef TAVRO_VERSION
#error "TAVRO_VERSION must give the program's version"
#endif

namespace {

// Writes "CODE: MESSAGE" on standard error; the message is code page 936.
void report(const std::string& code, const Text& message) {
  write_text(Stream::errors, code + ": " + cp936_to_utf8(message) + "\n");
}

// Writes "tavro-dl: " and `line` on standard error.
void complain(const std::string& line) { write_text(Stream::errors, "tavro-dl: " + line + "\n"); }

// The codes named on the command line, then those of the codes file; success, or the
// status of what was said instead: a file that can't be read (its path and the system's
// reason), a code in it that isn't UTF-8 text (a usage error, as on the command line).
int collect_codes(const CliArgs& args, std::vector<std::string>& codes) {
  codes = args.codes;
  if (args.codes_file.empty()) return exit_status::kSuccess;
  std::error_code error;
  const std::optional<std::string> text = read_text_file(args.codes_file, error);
  if (!text) {
    complain("cannot read " + args.codes_file + ": " + error_text(error));
    return exit_status::kFailed;
  }
  for (std::string& code : codes_in_text(*text)) {
    if (!is_utf8_text(code)) {
      complain("a code in " + args.codes_file + " is not UTF-8 text");
      return exit_status::kUsage;
    }
    codes.push_back(std::move(code));
  }
  return exit_status::kSuccess;
}

// The file names this run has saved, so that a later sound whose name is the same does
// not replace an earlier one of the run. Names are compared with ASCII letters folded, as
// a Windows file system compares them.
class SavedNames {
 public:
  // `file_name` when no sound of this run was saved under it; else the title with the code
  // added, "TITLE [CODE].ts", and if that is taken too "TITLE [CODE] (2).ts" and so on.
  Text distinct(const Text& file_name, const Text& title, const std::string& code) const {
    if (!taken(file_name)) return file_name;
    const Text stem = concat_text(title, " [", utf8_to_gbk(code), "]");
    Text name = output_file_name(stem);
    for (int n = 2; taken(name); ++n) {
      name = output_file_name(concat_text(stem, " (", Text(std::to_string(n)), ")"));
    }
    return name;
  }
  void add(const Text& file_name) { names_.insert(to_ascii_lower(file_name.view())); }

 private:
  bool taken(const Text& name) const { return names_.contains(to_ascii_lower(name.view())); }
  std::set<std::string> names_;
};

// What link resolution finds for `code` (UTF-8), in UTF-8 for the JSON line.
ResolvedSound as_resolved_sound(const std::string& code, const ResolvedLinks& links) {
  ResolvedSound sound{code, cp936_to_utf8(links.title), cp936_to_utf8(links.file_name), {}};
  for (const Text& segment : links.segments) sound.segments.push_back(cp936_to_utf8(segment));
  return sound;
}

// The service's host and port, the port said even when left to its default.
std::string host_and_port(const std::string& host) {
  return host.find(':') == std::string::npos ? host + ":80" : host;
}

// Whether the service gave no answer at all to the request for `links`; if so, says so
// with the service's address (`host`) and the cause.
bool unreachable(const ResolvedLinks& links, const std::string& host) {
  const char* cause = nullptr;
  switch (links.no_answer) {
    case NoAnswer::none:
    case NoAnswer::not_sent:
    case NoAnswer::answer_timed_out:  // the service was reached: resolution went on
      return false;
    case NoAnswer::refused: cause = "connection refused"; break;
    case NoAnswer::name_not_found: cause = "host name not found"; break;
    case NoAnswer::timed_out: cause = "timed out"; break;
    case NoAnswer::other: cause = "no answer"; break;
  }
  complain("cannot reach the service at " + host_and_port(host) + ": " + cause);
  return true;
}

// Standard output took not all that was written: a reader that has gone (a closed pipe)
// ends the run quietly with a status of its own; any other failure is said once.
int output_failed(Written written) {
  if (written == Written::closed) return exit_status::kOutputClosed;
  complain("cannot write to standard output");
  return exit_status::kIoError;
}

// Writes `text` on standard output; success, or output_failed's status.
int print(std::string_view text) {
  const Written written = write_text(Stream::output, text);
  return written == Written::all ? exit_status::kSuccess : output_failed(written);
}

// Resolves `code` at the service at `host` and prints what was found as a JSON line.
int resolve_one(const std::string& host, const std::string& code) {
  const ResolvedLinks links = resolve_links(service_base(host), utf8_to_gbk(code));
  if (unreachable(links, host)) return exit_status::kUnavailable;
  if (const int status = print(json_line(as_resolved_sound(code, links)));
      status != exit_status::kSuccess)
    return status;
  if (list_size(links.segments) > 0) return exit_status::kSuccess;
  report(code, texts::kNoLinks);
  return exit_status::kFailed;
}

// Downloads `links` into `directory` under the sound's file name; a sound whose file name
// this run has saved already is saved under a distinct one, and says so.
DownloadOutcome download_named(const std::string& code, const ResolvedLinks& links,
                               const std::filesystem::path& directory, bool quiet,
                               const DownloadOptions& options, SavedNames& saved) {
  // No title (the page failed): named by its code, not ".ts", which would be hidden on
  // POSIX and the same for every such sound.
  const bool untitled = links.title.empty();
  const Text title = untitled ? utf8_to_gbk(code) : links.title;
  const Text named = untitled ? output_file_name(title) : links.file_name;
  if (!quiet && untitled) {
    write_text(Stream::errors, code + ": the sound's page gave no title; saving as " +
                                   cp936_to_utf8(named) + "\n");
  }
  const Text file_name = saved.distinct(named, title, code);
  if (!quiet && file_name != named) {
    write_text(Stream::errors, code + ": " + cp936_to_utf8(named) +
                                   " was saved earlier in this run; saving as " +
                                   cp936_to_utf8(file_name) + "\n");
  }
  ProgressView view(cp936_to_utf8(file_name), quiet);
  const DownloadOutcome outcome =
      download_segments(links.segments, directory, [&] { return file_name; },
                        [&](const DownloadProgress& progress) { view.show(progress); },
                        options);
  if (outcome.end == DownloadEnd::saved) saved.add(file_name);
  return outcome;
}

// Downloads `links` to `-o`'s `output`: the file it names (UTF-8, taken as it is), or
// standard output for "-", each whole segment written as soon as it is known whole. The
// progress line names the output as the user wrote it, since that is where the bytes go.
DownloadOutcome download_to_output(const ResolvedLinks& links, const std::string& output,
                                   bool quiet, const DownloadOptions& options) {
  ProgressView view(output, quiet);
  const auto show = [&](const DownloadProgress& progress) { view.show(progress); };
  if (output != "-")
    return download_to_file(links.segments, path_from_utf8(output), show, options);
  const DownloadOutcome outcome = download_to_sink(
      links.segments, [](std::string_view bytes) { return write_bytes(Stream::output, bytes); },
      show, options);
  if (outcome.end == DownloadEnd::sink_closed || outcome.end == DownloadEnd::sink_refused) {
    view.end_line();
  }
  return outcome;
}

// Resolves `code` at the service at `host`, then downloads what was listed into `directory` under the sound's
// file name, or to `output` when -o gave one, each failed segment tried as `options` say;
// nothing listed is reported and fetches nothing.
int download_one(const std::string& host, const std::string& code,
                 const std::filesystem::path& directory, const std::string& output, bool quiet,
                 const DownloadOptions& options, SavedNames& saved) {
  const ResolvedLinks links = resolve_links(service_base(host), utf8_to_gbk(code));
  if (unreachable(links, host)) return exit_status::kUnavailable;
  if (list_size(links.segments) == 0) {
    report(code, texts::kNoLinks);
    return exit_status::kFailed;
  }
  const DownloadOutcome outcome =
      output.empty() ? download_named(code, links, directory, quiet, options, saved)
                     : download_to_output(links, output, quiet, options);
  const int status = exit_status::of_download(outcome);
  if (outcome.end == DownloadEnd::sink_closed) return status;  // nobody is left to tell
  if (outcome.end == DownloadEnd::sink_refused) return output_failed(Written::refused);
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

// Makes the directory `name` (UTF-8) names when missing, as `mkdir -p` does; false (said
// with its name and the system's reason) when it can't be made or no file can be made in it.
bool prepare_directory(const std::string& name, const std::filesystem::path& directory) {
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error) {
    complain("cannot make the directory " + name + ": " + error_text(error));
    return false;
  }
  if ((error = directory_write_error(directory))) {
    complain("cannot save in " + name + ": " + error_text(error));
    return false;
  }
  return true;
}

// Checks -o's FILE (UTF-8) before anything is fetched; false (said with the name as given
// and the reason) when it names a directory or its directory is missing or can't be
// written. That directory is not made: the user named one file, and a mistyped path
// should not leave directories behind. "-" is refused when standard output is a terminal,
// which media bytes would garble.
bool prepare_output_file(const std::string& name) {
  if (name == "-") {
    if (!is_terminal(Stream::output)) return true;
    complain("-o - writes the sound's bytes, not text: send them to a player or a file "
             "(-o - | mpv -), not to a terminal");
    return false;
  }
  const std::filesystem::path file = path_from_utf8(name);
  const std::filesystem::path directory = file.parent_path();
  std::error_code error;
  if (!file.has_filename()) {
    complain("cannot save as " + name + ": it names a directory (it ends in a separator)");
    return false;
  }
  if (std::filesystem::is_directory(file, error)) {
    error = std::make_error_code(std::errc::is_a_directory);
  } else {
    error = directory_write_error(directory.empty() ? std::filesystem::path(".") : directory);
  }
  if (error) complain("cannot save as " + name + ": " + error_text(error));
  return !error;
}

// Whether the run ends before its other codes: the service or standard output is gone.
bool ends_the_run(int status) {
  return status == exit_status::kUnavailable || status == exit_status::kIoError ||
         status == exit_status::kOutputClosed;
}

// The archive --archive names (UTF-8), read before anything is fetched; nullopt, said in
// one line with the system's reason, when it can't be read or appended to.
std::optional<Archive> open_archive(const std::string& name) {
  std::error_code error;
  std::optional<Archive> archive = Archive::open(path_from_utf8(name), error);
  if (!archive) complain("cannot use the archive " + name + ": " + error_text(error));
  return archive;
}

// A code that the archive holds: no request at all. --resolve says so in a JSON line of
// its own; --download in a line on standard error, unless quiet.
int skip(const CliArgs& args, const std::string& code) {
  if (args.mode == CliMode::resolve) return print(skipped_json_line(code));
  if (!args.quiet) write_text(Stream::errors, code + ": skipped (in the archive)\n");
  return exit_status::kSuccess;
}

// Records `code`, whose sound was saved whole, in the archive; success, or a failed code
// (said in one line with the system's reason), which a later run tries again.
int record(Archive& archive, const CliArgs& args, const std::string& code) {
  const std::error_code error = archive.record(code);
  if (!error) return exit_status::kSuccess;
  complain("cannot record " + code + " in the archive " + args.archive + ": " +
           error_text(error));
  return exit_status::kFailed;
}

// Runs every code of `args` in turn against the service at `host`.
int run(const CliArgs& args, const std::string& host) {
  std::vector<std::string> codes;
  if (const int status = collect_codes(args, codes); status != exit_status::kSuccess)
    return status;
  const std::string directory_name = args.directory.empty() ? "." : args.directory;
  const std::filesystem::path directory = path_from_utf8(directory_name);
  if (args.mode == CliMode::download &&
      !(args.output.empty() ? prepare_directory(directory_name, directory)
                            : prepare_output_file(args.output)))
    return exit_status::kFailed;
  std::optional<Archive> archive;
  if (!args.archive.empty() && !(archive = open_archive(args.archive))) return exit_status::kFailed;
  start_program_state();
  // Before the first request, which may start threads.
  if (!handle_interrupts(on_interrupt)) {
    complain("cannot start a thread: the system has none to give");
    return exit_status::kOsError;
  }

  int status = exit_status::kSuccess;
  SavedNames saved;
  const DownloadOptions options{.retries = args.retries.value_or(0),
                                .concurrent = args.concurrent.value_or(1)};
  for (const std::string& code : codes) {
    int outcome = exit_status::kSuccess;
    if (archive && archive->holds(code)) {
      outcome = skip(args, code);
    } else if (args.mode == CliMode::resolve) {
      outcome = resolve_one(host, code);
    } else {
      outcome = download_one(host, code, directory, args.output, args.quiet, options, saved);
      if (outcome == exit_status::kSuccess && archive) outcome = record(*archive, args, code);
    }
    status = exit_status::worse(status, outcome);
    if (ends_the_run(outcome)) break;
  }
  return status;
}

// The service's host: `option` (--service, checked with the other words) when given, else
// TAVRO_SERVICE_HOST when set and not empty, else the build's; empty (said in one line)
// when the variable's value is no host[:port].
std::string choose_service(const std::string& option) {
  const std::string chosen = chosen_service_host(option, std::getenv("TAVRO_SERVICE_HOST"));
  if (is_service_host(chosen)) return chosen;
  complain("TAVRO_SERVICE_HOST: not a host[:port]: " + chosen);
  return {};
}

}  // namespace

int command_line_start(const CliArgs& args) {
  switch (args.mode) {
    case CliMode::help:
      return print(usage_text());
    case CliMode::version:
      return print("tavro-dl " TAVRO_VERSION "\n");
    case CliMode::usage_error:
      complain(args.error + "\nTry 'tavro-dl --help' for more information.");
      return exit_status::kUsage;
    case CliMode::resolve:
    case CliMode::download:
    {
      const std::string host = choose_service(args.service);
      return host.empty() ? exit_status::kUsage : run(args, host);
    }
    case CliMode::window:
      break;
  }
  return exit_status::kUsage;  // the window is window_start's
}
