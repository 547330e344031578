#include "app/command_line.hpp"

#include <mutex>
#include <string>
#include <vector>

#include "app/console.hpp"
#include "app/exit_status.hpp"
#include "app/file_name.hpp"
#include "app/handlers.hpp"
#include "app/interrupt.hpp"
#include "app/json_line.hpp"
#include "app/system.hpp"
#include "app/texts.hpp"
#include "app/window_console.hpp"
#include "text/codepage.hpp"
#include "text/cp936_unicode.hpp"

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

// What link resolution found for `code`, as 按钮1 finds it: the code in 编辑框2, then
// on_get_links_clicked, then the title and the lines of 编辑框1.
ResolvedSound resolve(const std::string& code) {
  set_control_text(Control::编辑框2, utf8_to_gbk(code));
  on_get_links_clicked();
  Text title;
  {
    std::lock_guard lock(g_sound_title_lock);
    title = g_sound_title;
  }
  ResolvedSound sound{code, cp936_to_utf8(title),
                      cp936_to_utf8(output_file_name(title)), {}};
  for (const Text& line : split_text(get_control_text(Control::编辑框1), "\r\n"))
    sound.segments.push_back(cp936_to_utf8(line));
  return sound;
}

int resolve_one(const std::string& code) {
  const ResolvedSound sound = resolve(code);
  write_text(Stream::output, json_line(sound));
  if (!sound.segments.empty()) return exit_status::kSaved;
  report(code, texts::kNoLinks);
  return exit_status::kFailed;
}

// As 按钮1 then 按钮2, but only when something was listed: the download runs on this
// thread and its message box is the outcome.
int download_one(const std::string& code, bool quiet) {
  const ResolvedSound sound = resolve(code);
  if (sound.segments.empty()) {
    report(code, texts::kNoLinks);
    return exit_status::kFailed;
  }
  console_window::start_sound(sound.file);
  download_worker();
  const Text message = console_window::last_message();
  const int status = exit_status::of_download_message(message);
  if (!quiet || status != exit_status::kSaved) report(code, message);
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
  use_window_back_end(console_window_back_end());
  console_window::set_quiet(args.quiet);
  set_program_directory(path_from_utf8(args.directory.empty() ? "." : args.directory));
  start_program_state();
  handle_interrupts(on_interrupt);  // before the first request, which may start threads

  int status = exit_status::kSaved;
  for (const std::string& code : codes) {
    const int outcome = args.mode == CliMode::resolve ? resolve_one(code)
                                                      : download_one(code, args.quiet);
    status = exit_status::worse(status, outcome);
  }
  return status;
}

}  // namespace

int command_line_start(const CliArgs& args) {
  switch (args.mode) {
    case CliMode::help:
      write_text(Stream::output, usage_text());
      return exit_status::kSaved;
    case CliMode::version:
      write_text(Stream::output, "tavro-dl " TAVRO_VERSION "\n");
      return exit_status::kSaved;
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
