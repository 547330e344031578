/*
 * Writes each check's result as one UTF-8 line on standard output and counts failures for the
 * whole process. The start time is taken when statics are initialised, so every timestamp measures
 * from then.
 */
#include "tests/windows/report.hpp"

#include <windows.h>

namespace driver {

namespace {

int g_failures = 0;
const ULONGLONG g_start = GetTickCount64();

std::string utf8(const std::wstring& text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  // With a length of -1 the count includes the terminator, which the string leaves out. A count of
  // 0 means the conversion failed.
  std::string bytes(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, bytes.data(), n, nullptr, nullptr);
  return bytes;
}

// Seconds since the driver started, to one decimal: where a slow run spends its time.
std::wstring elapsed() {
  // 12,345 ms gives 123 tenths, printed as "12.3s".
  const ULONGLONG tenths = (GetTickCount64() - g_start) / 100;
  return number(static_cast<long long>(tenths / 10)) + L"." +
         number(static_cast<long long>(tenths % 10)) + L"s";
}

}  // namespace

void print(const std::wstring& line) {
  const std::string bytes = utf8(line) + "\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()),
            &written, nullptr);
}

bool check(bool ok, const std::wstring& what) {
  print((ok ? L"ok    " : L"FAIL  ") + what + L"  [" + elapsed() + L"]");
  if (!ok) ++g_failures;
  return ok;
}

bool check_text(const std::wstring& actual, const std::wstring& wanted, const std::wstring& what) {
  // The wanted text is shown only on a mismatch.
  return check(actual == wanted, what + L": \"" + actual + L"\"" +
                                     (actual == wanted ? L"" : L", wanted \"" + wanted + L"\""));
}

int failures() { return g_failures; }

std::wstring number(long long n) { return std::to_wstring(n); }

}  // namespace driver
