#include "app/cli/command_line.hpp"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/cli/conversion_view.hpp"
#include "app/cli/exit_status.hpp"
#include "app/cli/json_line.hpp"
#include "app/cli/progress_view.hpp"
#include "app/core/archive.hpp"
#include "app/core/download.hpp"
#include "app/core/file_name.hpp"
#include "app/core/link_resolution.hpp"
#include "app/core/m4a_convert.hpp"
#include "app/core/program_end.hpp"
#include "app/core/run_names.hpp"
#include "app/core/service.hpp"
#include "app/core/sound_download.hpp"
#include "app/core/sound_tags.hpp"
#include "app/core/texts.hpp"
#include "app/system/console.hpp"
#include "app/system/folders.hpp"
#include "app/system/interrupt.hpp"
#include "text/codepage.hpp"
#include "text/cp936_unicode.hpp"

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
    case NoAnswer::answered:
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

// Says, unless quiet, why a sound is saved under the name it got: its page gave no title,
// or a sound of this run was saved under its own name.
void say_name(const std::string& code, const SoundName& name, bool quiet) {
  if (quiet) return;
  if (name.untitled) {
    write_text(Stream::errors, code + ": the sound's page gave no title; saving as " +
                                   cp936_to_utf8(name.own) + "\n");
  }
  if (name.file_name != name.own) {
    write_text(Stream::errors, code + ": " + cp936_to_utf8(name.own) +
                                   " was saved earlier in this run; saving as " +
                                   cp936_to_utf8(name.file_name) + "\n");
  }
}

// Tells how a download ended: the path and reason of a failed save, then the window's
// message unless quiet and all went well. Its exit status.
int report_download(const std::string& code, const DownloadOutcome& outcome, bool quiet) {
  const int status = exit_status::of_download(outcome);
  if (outcome.end == DownloadEnd::sink_closed) return status;  // nobody is left to tell
  if (outcome.end == DownloadEnd::sink_refused) return output_failed(Written::refused);
  if (!outcome.save_error.empty()) {
    write_text(Stream::errors, code + ": " + outcome.save_error + "\n");  // path: reason
  }
  if (!quiet || status != exit_status::kSuccess) report(code, completion_message(outcome));
  return status;
}

// As report_download, with what the conversion came to first: the damage the M4A file
// has (unless quiet), or why there is none and where the segments went instead. Audio that
// can't go in M4A fails the sound: the file asked for was not made.
int report_m4a(const std::string& code, const SoundResult& outcome, const std::string& m4a_name,
               bool quiet) {
  int status = exit_status::kSuccess;
  if (outcome.download.end == DownloadEnd::saved) {
    const std::string described = media::describe(outcome.conversion);
    if (outcome.kept_as_ts) {
      write_text(Stream::errors, code + ": " + m4a_name + " not made (" + described +
                                     "); saved as " + outcome.ts_name + "\n");
      status = exit_status::kFailed;
    } else if (!quiet && outcome.conversion.outcome != media::Outcome::converted) {
      write_text(Stream::errors, code + ": " + m4a_name + ": " + described + "\n");
    }
  }
  return exit_status::worse(status, report_download(code, outcome.download,
                                                    quiet && status == exit_status::kSuccess));
}

// How --download saves each sound.
struct DownloadChoices {
  SoundOutput output;
  std::string output_word;  // -o's FILE (UTF-8) as given; empty: none
  SoundFormat format = SoundFormat::ts;
  bool quiet = false;
  bool resume = false;  // -c
  DownloadOptions options;
};

// The name progress lines and results give the sound's file: its name in the directory,
// or -o's FILE as the user wrote it, since that is where the bytes go.
std::string shown_name(const DownloadChoices& choices, const Text& file_name) {
  return choices.output.kind == OutputKind::directory ? cp936_to_utf8(file_name)
                                                      : choices.output_word;
}

// Resolves `code` at the service at `host`, then downloads what was listed to the output
// the choices give, each failed segment tried as the options say; nothing listed is
// reported and fetches nothing.
int download_one(const std::string& host, const std::string& code,
                 const DownloadChoices& choices, RunNames& names) {
  const Text base = service_base(host);
  const ResolvedLinks links = resolve_links(base, utf8_to_gbk(code));
  if (unreachable(links, host)) return exit_status::kUnavailable;
  if (list_size(links.segments) == 0) {
    report(code, texts::kNoLinks);
    return exit_status::kFailed;
  }
  const bool in_directory = choices.output.kind == OutputKind::directory;
  const bool to_stream = choices.output.kind == OutputKind::stream;
  SoundName name;
  if (in_directory) {
    name = sound_name_in_run(names, code, links.title, choices.format);
    say_name(code, name, choices.quiet);
  }
  const bool quiet = choices.quiet;
  ProgressView view(shown_name(choices, name.file_name), quiet);
  DownloadOptions options = choices.options;
  if (to_stream) options.sink_gone = [] { return reader_gone(Stream::output); };
  const SoundResult outcome = download_sound({
      .code = code,
      .links = links,
      .service_base = base,
      .output = choices.output,
      .format = choices.format,
      .file_name = name.file_name,
      .names = &names,
      .options = options,
      .stream = [](std::string_view bytes) { return write_bytes(Stream::output, bytes); },
      .resume = choices.resume,
      .journal_says = [code, quiet](const std::string& line, bool trouble) {
        if (trouble || !quiet) write_text(Stream::errors, code + ": " + line + "\n");
      },
      .progress = [&](const DownloadProgress& progress) { view.show(progress); },
  });
  const DownloadEnd end = outcome.download.end;
  if (end == DownloadEnd::sink_closed || end == DownloadEnd::sink_refused) view.end_line();
  if (choices.format == SoundFormat::m4a)
    return report_m4a(code, outcome, shown_name(choices, name.file_name), quiet);
  return report_download(code, outcome.download, quiet);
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
  RunNames names;
  const DownloadChoices choices{
      .output = sound_output(args.output, path_from_utf8(args.output), directory),
      .output_word = args.output,
      .format = args.format.value_or(SoundFormat::ts),
      .quiet = args.quiet,
      .resume = args.resume,
      .options = {.retries = args.retries.value_or(0), .concurrent = args.concurrent.value_or(1)}};
  for (const std::string& code : codes) {
    int outcome = exit_status::kSuccess;
    if (archive && archive->holds(code)) {
      outcome = skip(args, code);
    } else if (args.mode == CliMode::resolve) {
      outcome = resolve_one(host, code);
    } else {
      outcome = download_one(host, code, choices, names);
      if (outcome == exit_status::kSuccess && archive) outcome = record(*archive, args, code);
    }
    status = exit_status::worse(status, outcome);
    if (ends_the_run(outcome)) break;
  }
  return status;
}

// Where --convert writes the M4A file of `source` (UTF-8): -o's FILE when given, else the
// source's name with ".m4a" for its extension, in -d's DIR or beside the source.
std::filesystem::path m4a_target(const std::string& source, const CliArgs& args) {
  if (!args.output.empty()) return path_from_utf8(args.output);
  const std::filesystem::path path = path_from_utf8(source);
  std::filesystem::path name = path.filename();
  name.replace_extension(".m4a");
  return (args.directory.empty() ? path.parent_path() : path_from_utf8(args.directory)) / name;
}

// Converts the saved file `source` (UTF-8) into `target`, its title tag the source's name
// without its extension; one progress line and one result line, the result said even when
// quiet unless the file was made whole. Its exit status.
int convert_one(const std::string& source, const std::filesystem::path& target, bool quiet) {
  const std::filesystem::path path = path_from_utf8(source);
  const std::string target_name = utf8_of(target);
  std::error_code error;
  if (std::filesystem::equivalent(path, target, error)) {
    complain(source + ": the M4A file would take its place; choose another with -o or -d");
    return exit_status::kFailed;
  }
  const media::M4aTags tags = converted_tags(path);
  ConversionView view(target_name, quiet);
  const FileConversion done = convert_file(
      path, target, tags, [&](std::uint64_t read, std::uint64_t total) { view.show(read, total); });
  view.finish(done.end == ConvertEnd::saved);
  const std::string described = media::describe(done.conversion);
  switch (done.end) {
    case ConvertEnd::saved:
      if (!quiet || done.conversion.outcome != media::Outcome::converted)
        write_text(Stream::errors, source + ": " + described + "\n");
      return exit_status::kSuccess;
    case ConvertEnd::not_converted:
      write_text(Stream::errors, source + ": not converted: " + described + "\n");
      return exit_status::kFailed;
    case ConvertEnd::unreadable:
      complain("cannot read " + source + ": " + error_text(done.read_error));
      return exit_status::kFailed;
    case ConvertEnd::save_failed:
      write_text(Stream::errors, source + ": " + done.save_error + "\n");
      return exit_status::kFailed;
    case ConvertEnd::interrupted:
      break;
  }
  return exit_status::kInterrupted;
}

// `target` when this run wrote no file there; else the next free name beside it
// (distinct_target's), said unless quiet.
std::filesystem::path target_in_run(const std::filesystem::path& target, const RunNames& names,
                                    const std::string& source, bool quiet) {
  const std::filesystem::path distinct = distinct_target(names, target);
  if (!quiet && distinct != target)
    write_text(Stream::errors, source + ": " + utf8_of(target) +
                                   " was written earlier in this run; writing " +
                                   utf8_of(distinct) + "\n");
  return distinct;
}

// Converts every file of --convert in turn, never over a file of the run; the worst status
// of them.
int convert(const CliArgs& args) {
  if (!args.output.empty() && !prepare_output_file(args.output)) return exit_status::kFailed;
  if (!args.directory.empty() && !prepare_directory(args.directory, path_from_utf8(args.directory)))
    return exit_status::kFailed;
  start_program_state();
  if (!handle_interrupts(on_interrupt)) {
    complain("cannot start a thread: the system has none to give");
    return exit_status::kOsError;
  }
  int status = exit_status::kSuccess;
  RunNames written;
  for (const std::string& source : args.codes) {
    const std::filesystem::path target =
        target_in_run(m4a_target(source, args), written, source, args.quiet);
    const int converted = convert_one(source, target, args.quiet);
    if (converted == exit_status::kSuccess) written.add(utf8_of(target));
    status = exit_status::worse(status, converted);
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
      return print(program_and_version() + "\n");
    case CliMode::usage_error:
      complain(args.error + "\nTry 'tavro-dl --help' for more information.");
      return exit_status::kUsage;
    case CliMode::resolve:
    case CliMode::download:
    {
      const std::string host = choose_service(args.service);
      return host.empty() ? exit_status::kUsage : run(args, host);
    }
    case CliMode::convert:
      return convert(args);
    case CliMode::window:
      break;
  }
  return exit_status::kUsage;  // the window is window_start's
}
