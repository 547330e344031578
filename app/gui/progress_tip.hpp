// The progress bar's tooltip, in code page 936: "DONE / TOTAL 个片段，已保存 BYTES 字节".
#pragma once

#include <string>

#include "app/gui/progress_pacer.hpp"
#include "text/text.hpp"

inline Text progress_tip(const ShownProgress& progress) {
  // 个片段，已保存 (segments, saved) and 字节 (bytes)
  constexpr char kSegmentsSaved[] = "\xb8\xf6\xc6\xac\xb6\xce\xa3\xac\xd2\xd1\xb1\xa3\xb4\xe6";
  constexpr char kBytes[] = "\xd7\xd6\xbd\xda";
  return Text(std::to_string(progress.done) + " / " + std::to_string(progress.total) + " " +
              kSegmentsSaved + " " + std::to_string(progress.bytes) + " " + kBytes);
}
