// The request lines that link resolution sends for typed codes, byte for byte: one table
// that both builds are checked against (natively over libcurl in tests/app, under Wine
// over WinINet by tests/windows/driver.cpp), so both send the same requests. Header-only,
// so that the Windows driver can use it too.
#pragma once

#include <string>
#include <vector>

struct CodeRequestLines {
  const char* code_utf8;           // what the user types
  std::vector<std::string> lines;  // what the service receives, in order
};

// The sample service knows none of these codes but 1001, so the others end after the
// detail request (no playlist address).
inline const std::vector<CodeRequestLines>& code_request_lines() {
  static const std::vector<CodeRequestLines> table = {
      {"1001",
       {"GET /sound/1001?wp HTTP/1.1", "GET /sound/detail?ids=%5B1001%5D HTTP/1.1",
        "GET /hls/1001/index.m3u8 HTTP/1.1"}},
      // "#" is sent as typed, not taken for the start of a fragment.
      {"12#34", {"GET /sound/12#34?wp HTTP/1.1", "GET /sound/detail?ids=%5B12#34%5D HTTP/1.1"}},
      // Chinese goes as its code page 936 bytes.
      {"\xE4\xB8\xAD\xE6\x96\x87",
       {"GET /sound/\xD6\xD0\xCE\xC4?wp HTTP/1.1",
        "GET /sound/detail?ids=%5B\xD6\xD0\xCE\xC4%5D HTTP/1.1"}},
      {"a b", {"GET /sound/a%20b?wp HTTP/1.1", "GET /sound/detail?ids=%5Ba%20b%5D HTTP/1.1"}},
  };
  return table;
}

// The request lines of the heads that a request log holds back to back (each head ends
// with an empty line).
inline std::vector<std::string> request_lines_of(const std::string& log) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < log.size()) {
    const std::size_t line_end = log.find("\r\n", at);
    const std::size_t head_end = log.find("\r\n\r\n", at);
    if (line_end == std::string::npos || head_end == std::string::npos) break;
    lines.push_back(log.substr(at, line_end - at));
    at = head_end + 4;
  }
  return lines;
}
