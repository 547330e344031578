// The real sound, code 1001, fetched the way the program reads it: page, record, playlist,
// segments, joined back into the committed fixture.
#include <cmath>
#include <cstdint>
#include <optional>

#include "tests/service/raw_http.hpp"
#include "tests/service/support.hpp"

namespace service_test {
namespace {

// The title the page must carry; the same string is encoded to CP936 below, so page, title tag and
// byte checks all use one value.
const std::string kTitle = "運河東岸的雨夜錦書";

// Searching resumes one past each match, so overlapping occurrences count: "aa" in "aaa" counts 2.
std::size_t count_of(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos;
       at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// Drops every backslash, which turns the JSON-escaped "\/" back into "/".
std::string without_backslashes(std::string text) {
  std::erase(text, '\\');
  return text;
}

// UTF-8 to code page 936 with glibc's converter, independent of the service's own.
std::string to_cp936(const std::string& utf8) {
  // A failed conversion gives an empty string, which the caller asserts against.
  return iconv_convert("UTF-8", "CP936", utf8).value_or("");
}

// Whether some two-byte character of the CP936 text has `trail` as its second byte.
bool has_trail_byte(std::string_view cp936, unsigned char trail) {
  // Bytes under 0x80 stand alone; a byte at or above it is a lead byte, paired with the next one,
  // which is tested as the trail and then skipped by ++k.
  for (std::size_t k = 0; k < cp936.size(); ++k) {
    if (static_cast<unsigned char>(cp936[k]) < 0x80) continue;
    if (k + 1 < cp936.size() && static_cast<unsigned char>(cp936[k + 1]) == trail) return true;
    ++k;
  }
  return false;
}

// The PTS (90 kHz) of a TS packet that starts a PES packet carrying one; nullopt otherwise.
std::optional<std::uint64_t> packet_pts(std::string_view packet) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint64_t>(
                                                   static_cast<unsigned char>(packet[k])); };
  // Bit 0x40 of byte 1 is the payload unit start indicator of the TS header.
  const bool unit_start = byte(1) & 0x40;
  // The two adaptation field control bits: bit 2 means an adaptation field follows the header, bit
  // 1 means a payload follows it.
  const std::uint64_t adaptation = (byte(3) >> 4) & 3;
  // The adaptation field's length byte sits at offset 4, and the field adds that length plus the
  // length byte itself.
  const std::size_t payload = 4 + ((adaptation & 2) ? 1 + byte(4) : 0);
  // 14 bytes cover the 9-byte PES header start and the 5 PTS bytes read below.
  if (!unit_start || !(adaptation & 1) || payload + 14 > packet.size()) return std::nullopt;
  const std::string_view pes = packet.substr(payload);
  // A PES packet starts with the prefix 00 00 01.
  if (pes.substr(0, 3) != std::string_view("\0\0\1", 3)) return std::nullopt;
  // The top bit of the second flags byte says a PTS is present.
  if (!(byte(payload + 7) & 0x80)) return std::nullopt;
  const std::size_t p = payload + 9;
  // The 33-bit PTS is spread over 5 bytes with marker bits; the shifts drop the markers and join 3
  // + 8 + 7 + 8 + 7 bits.
  return ((byte(p) >> 1) & 7) << 30 | byte(p + 1) << 22 | (byte(p + 2) >> 1) << 15 |
         byte(p + 3) << 7 | byte(p + 4) >> 1;
}

TEST(Fixture, IsOverTenSecondsOfWholeTransportPacketsUnderOneMebibyte) {
  const std::string ts = fixture_file();
  ASSERT_GT(ts.size(), 0u);
  EXPECT_LT(ts.size(), 1u << 20);
  // Whole 188-byte packets only; any leftover fails here, before the packet walk below.
  ASSERT_EQ(ts.size() % 188, 0u);

  // first starts at the maximum so any PTS lowers it; with no PTS at all it stays there and the
  // next assert fails.
  std::uint64_t first = UINT64_MAX, last = 0;
  for (std::size_t at = 0; at < ts.size(); at += 188) {
    ASSERT_EQ(ts[at], 0x47) << "no sync byte at " << at;
    if (const auto pts = packet_pts(std::string_view(ts).substr(at, 188))) {
      first = std::min(first, *pts);
      last = std::max(last, *pts);
    }
  }
  ASSERT_LT(first, last);
  // PTS ticks at 90 kHz, so a span of 900000 ticks is exactly 10 s.
  EXPECT_GE(static_cast<double>(last - first) / 90000.0, 10.0);
}

using RealSound = ServiceTest;

TEST_F(RealSound, JoinedSegmentsAreTheFixture) {
  const auto page = get("/sound/1001?wp");
  ASSERT_TRUE(page);
  EXPECT_EQ(page_title(page->body), kTitle);

  const auto record = get_detail("1001");
  ASSERT_TRUE(record);
  ASSERT_EQ(record->status, 200);
  // The record escapes every slash, so the backslashes are removed before the comparison.
  const std::string source = without_backslashes(between(record->body, "source\":\"", "\""));
  EXPECT_EQ(source, "http://" + host() + "/hls/1001/index.m3u8");

  const auto playlist = get(path_of(source));
  ASSERT_TRUE(playlist);
  const std::vector<std::string> addresses = listed_addresses(playlist->body);
  ASSERT_GE(addresses.size(), 5u);

  std::string joined;
  for (const std::string& address : addresses) {
    SCOPED_TRACE(address);
    // rfind at position 0 equal to 0 is a prefix test.
    EXPECT_EQ(address.rfind("http://" + host() + "/", 0), 0u);
    const auto segment = get(path_of(address));
    ASSERT_TRUE(segment);
    EXPECT_EQ(segment->status, 200);
    EXPECT_EQ(segment->get_header_value("Content-Type"), "video/mp2t");
    EXPECT_EQ(segment->body.size() % 188, 0u);
    // Comparing a one-byte substring also fails on an empty body, where indexing would not be
    // safe.
    EXPECT_EQ(segment->body.substr(0, 1), "\x47");
    joined += segment->body;
  }
  // == under EXPECT_TRUE keeps a failure's message to the byte count rather than printing both
  // bodies.
  EXPECT_TRUE(joined == fixture_file()) << "joined " << joined.size() << " bytes";
}

TEST_F(RealSound, PageIsUtf8HtmlWithTheTitleOnceBetweenTheMarkers) {
  const auto page = get("/sound/1001?wp");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(count_of(page->body, "title: \""), 1u);
  EXPECT_EQ(count_of(page->body, kTitleMarker), 1u);
  EXPECT_NE(page->body.find("<head>"), std::string::npos);
  // Matched together with "<title>", since the page holds other titles too.
  EXPECT_NE(page->body.find("<title>" + kTitle), std::string::npos);  // other titles around
}

TEST_F(RealSound, TitleHasCodePage936TrailBytesBackslashAndBar) {
  // glibc's iconv does this conversion, so the check holds whatever converter the service uses.
  const std::string cp936 = to_cp936(kTitle);
  ASSERT_FALSE(cp936.empty());
  // Trail bytes equal to ASCII backslash and bar mean the title's bytes test code that reads CP936
  // text byte by byte.
  EXPECT_TRUE(has_trail_byte(cp936, '\\'));
  EXPECT_TRUE(has_trail_byte(cp936, '|'));
}

TEST_F(RealSound, RecordWritesEverySlashOfSourceEscaped) {
  const auto record = get_detail("1001");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->get_header_value("Content-Type"), "application/json; charset=utf-8");
  const std::string raw = between(record->body, "\"source\":\"", "\"");
  // The raw value must keep the escapes, "\/" for every slash of the address.
  EXPECT_EQ(raw, "http:\\/\\/" + host() + "\\/hls\\/1001\\/index.m3u8");
  EXPECT_EQ(count_of(record->body, "source\":\""), 1u);
}

TEST_F(RealSound, PlaylistIsAnHlsMediaPlaylist) {
  const auto playlist = get("/hls/1001/index.m3u8");
  ASSERT_TRUE(playlist);
  const std::string& text = playlist->body;
  EXPECT_EQ(text.rfind("#EXTM3U\n", 0), 0u);
  EXPECT_NE(text.find("\n#EXT-X-VERSION:"), std::string::npos);
  // The end tag must be the last line, newline included.
  EXPECT_TRUE(text.ends_with("\n#EXT-X-ENDLIST\n"));

  // The target duration is a whole number of seconds that no entry's duration may exceed.
  const long target = std::stol(between(text, "#EXT-X-TARGETDURATION:", "\n"));
  double total = 0;
  std::size_t entries = 0;
  for (std::size_t at = text.find("#EXTINF:"); at != std::string::npos;
       at = text.find("#EXTINF:", at + 1)) {
    // Searching within substr(at) takes the duration from this entry's own tag and not an earlier
    // one.
    const double seconds = std::stod(between(text.substr(at), "#EXTINF:", ","));
    EXPECT_LE(seconds, static_cast<double>(target));
    total += seconds;
    ++entries;
  }
  // One address line per #EXTINF entry.
  EXPECT_EQ(entries, playlist_lines(text).size());
  EXPECT_NEAR(total, 12.0, 0.01);
}

TEST_F(RealSound, AnswersAreNeverCompressed) {
  for (const char* path : {"/sound/1001?wp", "/hls/1001/index.m3u8"}) {
    SCOPED_TRACE(path);
    const std::string plain = get(path)->body;
    // The raw socket shows the answer as sent, with an Accept-Encoding header offering
    // compression.
    const std::string answer = raw_exchange(
        service_->port(), std::string("GET ") + path + " HTTP/1.1\r\nHost: " + host() +
                              "\r\nAccept-Encoding: gzip, deflate, br\r\nConnection: close\r\n\r\n",
        test_support::kPatience);
    const std::size_t end = answer.find("\r\n\r\n");
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(answer.substr(0, end).find("Content-Encoding"), std::string::npos);
    // The bytes after the head must equal the plain body exactly, so this also fails for a chunked
    // answer whose framing bytes differ.
    EXPECT_EQ(answer.substr(end + 4), plain);
  }
}

TEST_F(RealSound, AddressesNameTheHostTheRequestNamed) {
  // The requested Host, and not the service's own address, must appear in the addresses handed
  // out.
  const auto record = client()->Get("/sound/detail?ids=%5B1001%5D",
                                    {{"Host", "sound.test:8080"},
                                     {"X-Requested-With", "XMLHttpRequest"},
                                     {"Referer", "http://sound.test:8080/sound/1001"}});
  ASSERT_TRUE(record);
  EXPECT_EQ(without_backslashes(between(record->body, "source\":\"", "\"")),
            "http://sound.test:8080/hls/1001/index.m3u8");
  const auto playlist = client()->Get("/hls/1001/index.m3u8", {{"Host", "sound.test:8080"}});
  ASSERT_TRUE(playlist);
  for (const std::string& line : playlist_lines(playlist->body)) {
    EXPECT_EQ(line.rfind("http://sound.test:8080/hls/1001/", 0), 0u) << line;
  }
}

TEST_F(RealSound, DetailAnswersOnlyTheProgramsHeaderLines) {
  const std::string page = "http://" + host() + "/sound/1001";
  struct Case {
    const char* name;
    httplib::Headers headers;
    int status;
  };
  // Only the exact pair passes: X-Requested-With of XMLHttpRequest and a Referer naming this
  // sound's page with no query.
  const Case cases[] = {
      {"both", {{"X-Requested-With", "XMLHttpRequest"}, {"Referer", page}}, 200},
      {"none", {}, 403},
      {"no X-Requested-With", {{"Referer", page}}, 403},
      {"no Referer", {{"X-Requested-With", "XMLHttpRequest"}}, 403},
      {"other X-Requested-With", {{"X-Requested-With", "fetch"}, {"Referer", page}}, 403},
      {"Referer of another sound",
       {{"X-Requested-With", "XMLHttpRequest"}, {"Referer", "http://" + host() + "/sound/1002"}},
       403},
      {"Referer with the page's query",
       {{"X-Requested-With", "XMLHttpRequest"}, {"Referer", page + "?wp"}}, 403},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto record = client()->Get("/sound/detail?ids=%5B1001%5D", c.headers);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->status, c.status);
    // A refused record must not leak the source address.
    if (c.status != 200) {
      EXPECT_EQ(record->body.find("source"), std::string::npos);
    }
  }
}

TEST_F(RealSound, UnknownCodesAnswerNotFoundWithoutMarkers) {
  const auto page = get("/sound/9999?wp");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 404);
  EXPECT_EQ(page->body.find(kTitleMarker), std::string::npos);

  const auto record = get_detail("9999");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->status, 404);
  EXPECT_EQ(record->body.find("source"), std::string::npos);

  // An unknown code's playlist, a segment number the service doesn't serve, and "01" with a
  // leading zero, which isn't taken as segment 1.
  for (const char* path : {"/hls/9999/index.m3u8", "/hls/1001/6.ts", "/hls/1001/01.ts"}) {
    SCOPED_TRACE(path);
    const auto answer = get(path);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 404);
  }
}

}  // namespace
}  // namespace service_test
