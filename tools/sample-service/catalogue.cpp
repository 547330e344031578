/*
 * Holds the sounds the service knows: a fixed list built once on first use, plus sounds parsed
 * from the "cookies-", "long-" and "synth-" codes. Each Sound sets at most one of synthetic,
 * repeats_fixture and format_change, and its segment methods use that flag to pick where segment
 * counts, sizes, lengths and bytes come from. With none set, the fixture's own segments are used.
 * A sound's fault settings pick which segments misbehave.
 */
#include "tools/sample-service/catalogue.hpp"

#include <charconv>

#include "tools/sample-service/fixture.hpp"
#include "tools/sample-service/format_change.hpp"
#include "tools/sample-service/repeat.hpp"
#include "tools/sample-service/synth.hpp"

namespace sample_service {

namespace {

// 300 characters: thirty numbered runs of ten.
std::string long_title() {
  // Each run is four characters, two digits and four more, ten characters in all; run 7 gives
  // "长标题第07段测试。". Thirty runs give 300 characters.
  std::string title;
  for (int run = 1; run <= 30; ++run) {
    title += "长标题第";
    title += static_cast<char>('0' + run / 10);
    title += static_cast<char>('0' + run % 10);
    title += "段测试。";
  }
  return title;
}

// A sound of the real sound's segments, changed by `tweak` when given.
Sound sound(std::string code, std::string title, void (*tweak)(Sound&) = nullptr) {
  // Sound's defaults are the real sound unchanged. The capture-free lambdas in the list convert to
  // the `tweak` pointer.
  Sound s;
  s.code = std::move(code);
  s.title = std::move(title);
  if (tweak) tweak(s);
  return s;
}

// Sets only the synthetic fields, so segment bytes come from synth_fill.
Sound synthetic_sound(std::string code, std::string title, std::uint64_t count,
                      std::uint64_t bytes) {
  Sound s = sound(std::move(code), std::move(title));
  s.synthetic = true;
  s.synth_count = count;
  s.synth_bytes = bytes;
  return s;
}

// Names which document misbehaves and how.
void cut(Sound& s, Document document, DocumentFault fault) {
  s.faulty_document = document;
  s.document_fault = fault;
}

// Codes are looked up in this order, and the first match wins.
std::vector<Sound> build_fixed() {
  return {
      // 運 and 錦 end in 0x5C ("\") in code page 936, 東 in 0x7C ("|").
      sound("1001", "運河東岸的雨夜錦書"),
      sound("no-title", "没有标记的页面", [](Sound& s) { s.page = PageKind::no_marker; }),
      sound("page-gbk", "简体编码的页面", [](Sound& s) { s.page = PageKind::gbk; }),
      sound("no-source", "缺少地址的记录", [](Sound& s) { s.record = RecordKind::no_source; }),
      sound("plain-source", "未转义的地址", [](Sound& s) { s.record = RecordKind::plain_source; }),
      sound("caps", "大写的地址", [](Sound& s) { s.lines = LineKind::capitals; }),
      sound("query", "带参数的地址", [](Sound& s) { s.lines = LineKind::query; }),
      sound("relative", "相对地址", [](Sound& s) { s.lines = LineKind::relative; }),
      sound("https", "加密地址", [](Sound& s) { s.lines = LineKind::https; }),
      sound("twice", "重复的分段", [](Sound& s) { s.repeats_segment = true; }),
      sound("seg-404", "缺失的分段", [](Sound& s) { s.fault = SegmentFault::not_found; }),
      sound("seg-cut", "中断的分段", [](Sound& s) { s.fault = SegmentFault::cut; }),
      sound("seg-slow", "缓慢的分段", [](Sound& s) { s.fault = SegmentFault::slow; }),
      sound("seg-hang", "无应答的分段", [](Sound& s) { s.fault = SegmentFault::hang; }),
      sound("seg-redirect", "跳转的分段", [](Sound& s) { s.fault = SegmentFault::redirect; }),
      sound("seg-big-head", "超长头部的分段", [](Sound& s) { s.fault = SegmentFault::big_head; }),
      sound("seg-chunked", "分块传输的分段", [](Sound& s) { s.fault = SegmentFault::chunked; }),
      sound("seg-chunk-cut", "分块中断的分段", [](Sound& s) { s.fault = SegmentFault::chunk_cut; }),
      sound("seg-close", "以断开收尾的分段",
            [](Sound& s) { s.fault = SegmentFault::close_delimited; }),
      sound("seg-stall", "只有头部的分段", [](Sound& s) { s.fault = SegmentFault::stall; }),
      sound("seg-204", "没有内容的分段", [](Sound& s) { s.fault = SegmentFault::no_content; }),
      sound("seg-extra", "多出字节的分段", [](Sound& s) { s.fault = SegmentFault::extra_bytes; }),
      sound("seg-not-http", "不是协议应答的分段", [](Sound& s) { s.fault = SegmentFault::not_http; }),
      sound("seg-redirect-loop", "循环跳转的分段",
            [](Sound& s) { s.fault = SegmentFault::redirect_loop; }),
      sound("seg-206", "部分内容的分段", [](Sound& s) { s.fault = SegmentFault::partial; }),
      sound("seg-length-overflow", "长度溢出的分段",
            [](Sound& s) { s.fault = SegmentFault::length_overflow; }),
      sound("seg-packet-cut", "断包的分段", [](Sound& s) { s.fault = SegmentFault::packet_cut; }),
      sound("seg-endless", "无尽的分块分段",
            [](Sound& s) { s.fault = SegmentFault::endless_chunked; }),
      sound("seg-endless-close", "无尽的无长度分段",
            [](Sound& s) { s.fault = SegmentFault::endless_close; }),
      // The real sound's title, so a download meets an earlier good file of 1001.
      sound("all-fail", "運河東岸的雨夜錦書", [](Sound& s) { s.lines = LineKind::refused; }),
      sound("key-line", "带密钥行的列表", [](Sound& s) { s.key_line = true; }),
      // Whole sounds whose file names equal others': 1001's title, and two titles that
      // differ only in characters the safe-name rule replaces.
      sound("same-title", "運河東岸的雨夜錦書"),
      sound("emoji-a", "曲😀"),
      sound("emoji-b", "曲🎵"),
      // A title with characters code page 936 lacks (Ö, 😀, ♪) beside ones it has (é, 曲):
      // the file name replaces them, the M4A title tag keeps them.
      sound("title-unicode", "Café Ö 曲😀 ♪"),
      // AAC stereo at 44.1 kHz, then, after #EXT-X-DISCONTINUITY, mono at 48 kHz: audio
      // one M4A file can't hold.
      sound("format-change", "格式变化的声音", [](Sound& s) { s.format_change = true; }),
      sound("title-chars", "..\\..\\越界 a\\b/c:d*e?f\"g<h>i|j"),
      sound("title-con", "CON"),
      sound("title-long", long_title()),
      sound("seg-trickle", "涓流的分段", [](Sound& s) { s.fault = SegmentFault::trickle; }),
      sound("seg-gzip", "压缩的分段", [](Sound& s) { s.fault = SegmentFault::gzip; }),
      sound("seg-flaky", "时好时坏的分段", [](Sound& s) { s.fault = SegmentFault::flaky; }),
      sound("seg-retry-after", "稍后再试的分段",
            [](Sound& s) { s.fault = SegmentFault::retry_after; }),
      sound("seg-mixed", "多种故障的分段",
            [](Sound& s) {
              // Segments 0 to 4 get these faults in turn; every later segment gets none, and
              // `fault` is ignored.
              s.faults = {SegmentFault::none, SegmentFault::not_found, SegmentFault::cut,
                          SegmentFault::flaky, SegmentFault::redirect};
            }),
      sound("seg-busy", "一直繁忙的分段", [](Sound& s) { s.fault = SegmentFault::busy; }),
      // A download that stops at segment 2 once, then goes on: for taking up a download
      // where it stopped; and one whose second playlist comes cut as well.
      sound("seg-hang-once", "先无应答的分段", [](Sound& s) { s.fault = SegmentFault::hang_once; }),
      sound("list-cut-second", "再次中断的列表",
            [](Sound& s) {
              // The first request for segment 2 hangs, and the playlist's second request is cut.
              s.fault = SegmentFault::hang_once;
              cut(s, Document::playlist, DocumentFault::cut_second);
            }),
      sound("page-cut", "中断的页面", [](Sound& s) { cut(s, Document::page, DocumentFault::cut); }),
      sound("detail-cut", "中断的记录",
            [](Sound& s) { cut(s, Document::record, DocumentFault::cut); }),
      sound("list-cut", "中断的列表",
            [](Sound& s) { cut(s, Document::playlist, DocumentFault::cut); }),
      sound("list-chunk-cut", "分块中断的列表",
            [](Sound& s) { cut(s, Document::playlist, DocumentFault::chunk_cut); }),
      sound("list-stall", "停滞的列表",
            [](Sound& s) { cut(s, Document::playlist, DocumentFault::stall); }),
      sound("page-endless", "无尽的页面",
            [](Sound& s) { cut(s, Document::page, DocumentFault::endless); }),
      sound("page-reset", "重置的页面",
            [](Sound& s) { cut(s, Document::page, DocumentFault::reset); }),
      sound("page-silent", "沉默的页面",
            [](Sound& s) { cut(s, Document::page, DocumentFault::silent); }),
      sound("cookie-flood", "饼干洪水", [](Sound& s) { s.cookie_flood = true; }),
      synthetic_sound("empty", "空的播放列表", 0, 0),
      synthetic_sound("many", "一万个分段", 10000, kTsPacketSize),
  };
}

// Built on first call; the function-local static keeps the same vector for the whole run.
const std::vector<Sound>& fixed_sounds() {
  static const std::vector<Sound> sounds = build_fixed();
  return sounds;
}

// A decimal number without sign or leading zero, in [1, max]; nullopt otherwise.
std::optional<std::uint64_t> parse_count(std::string_view digits, std::uint64_t max) {
  // Rejecting a leading zero gives each count a single spelling: "010" fails. This also rejects 0
  // itself.
  if (digits.empty() || digits[0] == '0') return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // A sign, overflow or trailing text ("12a") fails here, as does a value above max.
  if (error != std::errc{} || end != digits.data() + digits.size() || value > max) {
    return std::nullopt;
  }
  return value;
}

// "synth-<count>x<bytes>".
std::optional<Sound> parse_synthetic(std::string_view code) {
  constexpr std::string_view prefix = "synth-";
  if (!code.starts_with(prefix)) return std::nullopt;
  const std::string_view shape = code.substr(prefix.size());
  // Splits at the first 'x'. For "synth-4x188": count 4, bytes 188. "synth-3x1x2" fails, because
  // "1x2" is not all digits.
  const std::size_t x = shape.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  const auto count = parse_count(shape.substr(0, x), kMaxSynthCount);
  const auto bytes = parse_count(shape.substr(x + 1), kMaxSynthBytes);
  if (!count || !bytes) return std::nullopt;
  // The code is kept whole, so looking it up again finds the same sound.
  return synthetic_sound(std::string(code), "合成音 " + std::string(code), *count, *bytes);
}

// "cookies-<count>": <count> one-packet segments, every answer a cookie flood.
std::optional<Sound> parse_flood(std::string_view code) {
  constexpr std::string_view prefix = "cookies-";
  if (!code.starts_with(prefix)) return std::nullopt;
  const auto count = parse_count(code.substr(prefix.size()), kMaxFloodCount);
  if (!count) return std::nullopt;
  // Each segment is one transport-stream packet in size.
  Sound s = synthetic_sound(std::string(code), "饼干 " + std::string(code), *count, kTsPacketSize);
  s.cookie_flood = true;
  return s;
}

// "long-<count>": the real sound <count> times over, one copy a segment.
std::optional<Sound> parse_long(std::string_view code) {
  constexpr std::string_view prefix = "long-";
  if (!code.starts_with(prefix)) return std::nullopt;
  const auto count = parse_count(code.substr(prefix.size()), kMaxLongCount);
  if (!count) return std::nullopt;
  // Not synthetic: synth_count here counts copies of the real sound, one per segment.
  Sound s = sound(std::string(code), "长音 " + std::string(code));
  s.repeats_fixture = true;
  s.synth_count = *count;
  return s;
}

}  // namespace

// Checks repeats_fixture, then format_change, then synthetic. Since at most one of these is set,
// the order matters only for reading.
std::size_t Sound::segment_count() const {
  if (repeats_fixture) return static_cast<std::size_t>(synth_count);
  if (format_change) return kFormatChangeSegmentCount;
  return synthetic ? static_cast<std::size_t>(synth_count) : kFixtureSegmentCount;
}

// Under repeats_fixture every segment is the whole fixture.
std::uint64_t Sound::segment_size(std::size_t index) const {
  if (repeats_fixture) return fixture_bytes().size();
  if (format_change) return format_change_segment(index).size();
  return synthetic ? synth_bytes : fixture_segment(index).size();
}

// The fixture's length is shared out by bytes. A segment holding 25% of the fixture's bytes gets
// 25% of kFixtureSeconds. Format-change segments share their half's length in the same way.
double Sound::segment_seconds(std::size_t index) const {
  if (repeats_fixture) return kFixtureSeconds;
  if (synthetic) return kSynthSegmentSeconds;
  if (format_change) {
    const std::string_view half =
        index < kFormatChangeSegment ? change_before_bytes() : change_after_bytes();
    return kFormatChangeHalfSeconds * static_cast<double>(format_change_segment(index).size()) /
           static_cast<double>(half.size());
  }
  return kFixtureSeconds * static_cast<double>(fixture_segment(index).size()) /
         static_cast<double>(fixture_bytes().size());
}

SegmentFault Sound::fault_of(std::size_t index) const {
  // A non-empty faults list overrides `fault`. Indexes past its end have no fault.
  if (!faults.empty()) return index < faults.size() ? faults[index] : SegmentFault::none;
  return index == kFaultySegment ? fault : SegmentFault::none;
}

// These faults answer differently on later requests, so the caller has to count requests for them.
bool Sound::counts_requests(std::size_t index) const {
  const SegmentFault f = fault_of(index);
  return f == SegmentFault::flaky || f == SegmentFault::retry_after ||
         f == SegmentFault::hang_once;
}

// The caller keeps [offset, offset + size) inside the segment, as the header requires.
void Sound::read_segment(std::size_t index, std::uint64_t offset, char* out,
                         std::size_t size) const {
  if (synthetic) {
    synth_fill(index, offset, out, size);
    return;
  }
  if (repeats_fixture) {
    repeated_fixture(index).copy(out, size, static_cast<std::size_t>(offset));
    return;
  }
  const std::string_view bytes =
      format_change ? format_change_segment(index) : fixture_segment(index);
  bytes.copy(out, size, static_cast<std::size_t>(offset));
}

// Only the format-change sound has a discontinuity, before its second half.
bool Sound::discontinuity_before(std::size_t index) const {
  return format_change && index == kFormatChangeSegment;
}

// With repeats_segment and four segments, the order is 0, 1, 1, 2, 3.
std::vector<std::size_t> Sound::listed() const {
  std::vector<std::size_t> order;
  for (std::size_t index = 0; index < segment_count(); ++index) {
    order.push_back(index);
    if (repeats_segment && index == kTwiceSegment) order.push_back(index);
  }
  return order;
}

// Fixed codes come first, then the three prefixes. These prefixes differ, so at most one parse
// succeeds.
std::optional<Sound> find_sound(std::string_view code) {
  for (const Sound& sound : fixed_sounds()) {
    if (sound.code == code) return sound;
  }
  if (auto flood = parse_flood(code)) return flood;
  if (auto repeated = parse_long(code)) return repeated;
  return parse_synthetic(code);
}

// Copies the codes in build_fixed's order.
std::vector<std::string> fixed_codes() {
  std::vector<std::string> codes;
  for (const Sound& sound : fixed_sounds()) codes.push_back(sound.code);
  return codes;
}

}  // namespace sample_service
