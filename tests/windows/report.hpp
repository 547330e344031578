// The driver's report: one line per check on standard output, in UTF-8.
#pragma once

#include <string>

namespace driver {

void print(const std::wstring& line);
// Prints "ok" or "FAIL" with `what` and the time since the start; returns `ok`.
bool check(bool ok, const std::wstring& what);
bool check_text(const std::wstring& actual, const std::wstring& wanted, const std::wstring& what);
// The number of failed checks so far.
int failures();
std::wstring number(long long n);

}  // namespace driver
