// The transport-stream to M4A converter over any bytes, fed in pieces of a size the input
// chooses. Whatever the input: either nothing is written and the outcome is a refusal, or
// the file holds together (tests/fuzz/mp4_check.hpp: tables, edit list, gapless tag) and
// has the frames the result counts; the pieces never change the bytes; and bytes fed after
// a mark and rewound leave the bytes of a run that never had them.
// Input: the stream's bytes; the first byte sets the piece size (1 + byte * 7) and where
// the rewound bytes go (at that share of 255 of the stream).
#include <cstdint>
#include <string>
#include <string_view>

#include "media/ts_to_m4a.hpp"
#include "tests/fuzz/fuzz_support.hpp"
#include "tests/fuzz/mp4_check.hpp"

namespace {

using fuzz::require;

struct Run {
  media::ConvertResult result;
  std::string file;
};

const media::M4aTags kTags{"title", "tavro-dl 1.0.0", "https://example.org/s"};

Run convert(std::string_view ts, std::size_t piece) {
  media::StringOutput out;
  media::TsToM4aConverter converter(out, kTags);
  for (std::size_t at = 0; at < ts.size(); at += piece)
    if (!converter.feed(ts.substr(at, piece))) break;
  Run run{converter.finish(), ""};
  run.file = out.bytes();
  return run;
}

// As convert of the whole, with the stream's tail fed backwards after a mark at `split`,
// then rewound, before the tail itself.
Run convert_with_rewind(std::string_view ts, std::size_t split) {
  media::StringOutput out;
  media::TsToM4aConverter converter(out, kTags);
  converter.feed(ts.substr(0, split));
  converter.mark();
  const std::string tail(ts.substr(split));
  converter.feed(std::string(tail.rbegin(), tail.rend()));
  converter.feed(tail);
  require(converter.rewind(), "a string output always cuts back");
  converter.feed(tail);
  Run run{converter.finish(), ""};
  run.file = out.bytes();
  return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view ts(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t piece = 1 + data[0] * 7;
  const Run whole = convert(ts, ts.size() + 1);
  const Run pieces = convert(ts, piece);
  require(pieces.file == whole.file, "the pieces change the bytes");
  require(pieces.result.outcome == whole.result.outcome, "the pieces change the outcome");
  const Run rewound = convert_with_rewind(ts, ts.size() * data[0] / 255);
  require(rewound.file == whole.file, "rewound bytes change the file");
  require(rewound.result.outcome == whole.result.outcome, "rewound bytes change the outcome");
  if (!media::has_file(whole.result.outcome)) {
    require(whole.file.empty(), "a refusal writes nothing");
    require(whole.result.frames == 0, "a refusal counts no frames");
    return 0;
  }
  require(whole.result.frames > 0, "a file has frames");
  require(whole.result.damage.any() == (whole.result.outcome == media::Outcome::converted_with_damage),
          "damage is reported exactly when there is some");
  require(mp4_check::check_m4a(whole.file).empty(), "the file holds together");
  require(whole.result.bytes_written == whole.file.size(), "bytes_written is the file's size");
  return 0;
}
