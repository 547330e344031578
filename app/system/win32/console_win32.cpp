// The command line's streams on Windows: a console gets UTF-16 through WriteConsoleW, so
// the Chinese texts show whatever its code page; a file or a pipe gets UTF-8 bytes. Bytes
// go through WriteFile untranslated, a console included. A pipe whose reader has gone
// fails a write with ERROR_NO_DATA (Windows), ERROR_PIPE_NOT_CONNECTED (Wine, over a POSIX
// pipe) or ERROR_BROKEN_PIPE.
#include <windows.h>
#include <shellapi.h>

#include <memory>

#include "app/system/console.hpp"
#include "app/system/file_primitives.hpp"
#include "app/system/win32/handle_win32.hpp"
#include "text/wide_text_win32.hpp"

namespace {

HANDLE handle_of(Stream stream) {
  const HANDLE handle = GetStdHandle(stream == Stream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && GetConsoleMode(handle, &mode);
}

// The rest of `handle`; nullopt with the last error set when it can't be read.
std::optional<std::string> read_all(HANDLE handle) {
  std::string text;
  const file_primitives::Error error =
      file_primitives::read_rest(reinterpret_cast<file_primitives::Handle>(handle), text);
  if (error == 0) return text;
  SetLastError(error);
  return std::nullopt;
}

// A stream that the parent left unset goes to the console once there is one.
void open_console_stream(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) return;
  const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                     0, nullptr);
  if (console != INVALID_HANDLE_VALUE) SetStdHandle(which, console);  // kept to the end
}

}  // namespace

void attach_parent_console() {
  if (GetConsoleWindow() != nullptr) return;  // the console program has its own already
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  open_console_stream(STD_OUTPUT_HANDLE);
  open_console_stream(STD_ERROR_HANDLE);
}

std::vector<std::string> command_line_words(int, char**) {
  int count = 0;
  const std::unique_ptr<LPWSTR, decltype(&LocalFree)> words(
      CommandLineToArgvW(GetCommandLineW(), &count), &LocalFree);
  std::vector<std::string> utf8;
  for (int i = 1; words && i < count; ++i) utf8.push_back(wide_to_utf8(words.get()[i]));
  return utf8;
}

std::filesystem::path path_from_utf8(const std::string& utf8) { return utf8_to_wide(utf8); }

std::string error_text(const std::error_code& error) {
  if (error.category() != std::system_category()) return error.message();
  wchar_t* words = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error.value()), 0, reinterpret_cast<wchar_t*>(&words), 0,
      nullptr);
  const std::unique_ptr<wchar_t, decltype(&LocalFree)> owned(words, &LocalFree);
  std::wstring_view text(words != nullptr ? words : L"", length);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
    text.remove_suffix(1);
  return text.empty() ? "error " + std::to_string(error.value()) : wide_to_utf8(text);
}

bool is_terminal(Stream stream) { return is_console(handle_of(stream)); }

Written write_text(Stream stream, std::string_view utf8) {
  const HANDLE handle = handle_of(stream);
  if (handle == nullptr || utf8.empty()) return Written::all;
  if (is_console(handle)) {
    const std::wstring wide = utf8_to_wide(utf8);
    DWORD written = 0;
    return WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr)
               ? Written::all
               : Written::refused;
  }
  return write_bytes(stream, utf8);
}

Written write_bytes(Stream stream, std::string_view bytes) {
  const HANDLE handle = handle_of(stream);
  if (handle == nullptr || bytes.empty()) return Written::all;
  SetLastError(ERROR_SUCCESS);  // a write that takes nothing sets no error of its own
  if (write_all(handle, bytes.data(), bytes.size())) return Written::all;
  const DWORD error = GetLastError();
  const bool closed = error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE ||
                      error == ERROR_PIPE_NOT_CONNECTED;
  return closed ? Written::closed : Written::refused;
}

// A pipe's writing end tells nothing of its reader short of a write: the write says.
bool reader_gone(Stream) { return false; }

std::optional<std::string> read_text_file(const std::string& path, std::error_code& error) {
  std::optional<std::string> text;
  if (path == "-") {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input != nullptr && input != INVALID_HANDLE_VALUE) text = read_all(input);
  } else if (const UniqueHandle file = own_file(CreateFileW(
                 utf8_to_wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                 FILE_ATTRIBUTE_NORMAL, nullptr))) {
    text = read_all(file.get());
  }
  error = text ? std::error_code()
               : std::error_code(static_cast<int>(GetLastError()), std::system_category());
  return text;
}
