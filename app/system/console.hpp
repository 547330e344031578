// The command line's standard streams and arguments, in UTF-8 on every platform: a
// terminal (a Windows console) shows the text, a file or a pipe receives UTF-8 bytes.
// Implemented by console_posix.cpp and console_win32.cpp.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/system/written.hpp"

enum class Stream { output, errors };

// A program started from a console without one of its own (a Windows program of the
// GUI subsystem) takes its parent's, so that its streams reach it; elsewhere nothing.
void attach_parent_console();

// The words of the command line after the program's name.
std::vector<std::string> command_line_words(int argc, char** argv);

// Whether the stream is a terminal, where a line may be drawn over.
bool is_terminal(Stream stream);
// Writes all of `utf8`; closed or refused when the stream took not all of it (a closed
// pipe; a full disk), and the rest is dropped. A stream the process doesn't have takes
// everything. A closed pipe never ends the process: the write says closed instead.
Written write_text(Stream stream, std::string_view utf8);
// As write_text, but byte for byte whatever the stream is, a terminal included (media for a
// player: a console is not given UTF-16 here).
Written write_bytes(Stream stream, std::string_view bytes);
// Whether the stream is a pipe whose reader has gone, so that a write would say closed;
// false when it has a reader, is no pipe, or the platform can't tell without writing.
bool reader_gone(Stream stream);

// The system's words for `error`, in UTF-8 on one line (Windows words its own codes in
// the user's language and code page: they are converted here).
std::string error_text(const std::error_code& error);

// A path given on the command line (UTF-8) as the file system spells it.
std::filesystem::path path_from_utf8(const std::string& utf8);

// The whole of the file at `path` (UTF-8), or of standard input for "-"; nullopt when it
// can't be read, with the system's reason in `error`.
std::optional<std::string> read_text_file(const std::string& path, std::error_code& error);
