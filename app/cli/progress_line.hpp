// The lines by which the command line shows a download's progress. Pure text, UTF-8.
#pragma once

#include <string>
#include <string_view>

struct Progress {
  int done = 0;         // segments tried so far, failed ones included
  int total = 0;        // segments listed
  long long bytes = 0;  // kept so far
  double seconds = 0;   // since the download started
  int failed = 0;       // of those tried, the ones that brought nothing
  // While the segment after the `done` ones waits for another try: the try (from 1) of
  // how many, the whole seconds left, and how its last fetch failed (status 0: no answer;
  // cut: the body did not come whole). retry is 0 when nothing waits.
  int retry = 0;
  int retries = 0;
  int wait_seconds = 0;
  int failed_status = 0;
  bool cut = false;
};

// "512 B", "94.4 KiB", "1.5 MiB", "2.0 GiB": one decimal from KiB on.
std::string byte_count(long long bytes);
// Whole seconds as "m:ss", or "h:mm:ss" from an hour on; below zero counts as zero.
std::string clock_time(double seconds);

// The line redrawn while a sound downloads:
// "NAME  3/6  47.2 KiB  120.0 KiB/s  0:02 left", the count being the segments that came
// of those listed, with "  1 failed" after it when any failed. Rate and time left are "-"
// until the first segment has been tried and some time has passed. While a segment waits
// for another try, "  retry 1 of 2 in 4 s" ends the line.
std::string progress_line(std::string_view name, const Progress& progress);
// The line said once as a segment starts to wait for another try, where no line is
// redrawn: "NAME: segment 3 of 6 failed (HTTP 503), retry 1 of 2 in 4 s", the cause being
// "HTTP <status>", "no answer" or "cut short".
std::string retry_line(std::string_view name, const Progress& progress);
// The line for a finished sound: "NAME: 6/6 segments, 94.4 KiB in 0:01", or with one
// failed "NAME: 5/6 segments, 1 failed, 78.6 KiB in 0:01".
std::string finished_line(std::string_view name, const Progress& progress);

// Columns the text takes on a terminal: two for East Asian wide characters, one otherwise.
int display_columns(std::string_view utf8);
// Goes back to the start of the line and writes `line` over one of `previous_columns`,
// blanking what the new line doesn't cover.
std::string redraw(std::string_view line, int previous_columns);

// The line redrawn while a file converts: "NAME  3.0 MiB of 94.4 MiB", the bytes of the
// source read so far and its size ("NAME  3.0 MiB" when its size is unknown, 0).
std::string conversion_line(std::string_view name, long long done, long long total);
// The line for a finished conversion: "NAME: 94.4 KiB in 0:01", the source's bytes read.
std::string converted_line(std::string_view name, long long bytes, double seconds);
