// Sounds that misbehave on purpose: each code does what README.md says, seen by a client.
#include <filesystem>
#include <future>
#include <set>
#include <thread>

#include "tests/service/raw_http.hpp"
#include "tests/service/support.hpp"
#include "tests/support/patience.hpp"
#include "tools/sample-service/catalogue.hpp"
#include "tools/sample-service/document_faults.hpp"

namespace service_test {
namespace {

// The title that page_title must extract from the all-fail page, which is served normally even
// though its playlist points at addresses where nothing listens.
const std::string kRealTitle = "運河東岸的雨夜錦書";

// Helpers built on ServiceTest's get that return an empty value instead of failing, so the test's
// own EXPECTs report what went missing.
class Misbehaving : public ServiceTest {
protected:
  // The bodies of `paths`, fetched in order and joined; a failed fetch adds nothing.
  std::string join(const std::vector<std::string>& paths) const {
    std::string joined;
    for (const std::string& path : paths) {
      // Any answer that arrives adds its body, whatever its status; only a failed exchange is
      // skipped. This is why the seg-404 test expects the HTML error page inside the joined bytes.
      if (const auto answer = get(path)) joined += answer->body;
    }
    return joined;
  }

  std::vector<std::string> listed_paths(const std::string& code) const {
    std::vector<std::string> paths;
    const auto playlist = get("/hls/" + code + "/index.m3u8");
    if (!playlist) return paths;
    for (const std::string& address : listed_addresses(playlist->body)) {
      paths.push_back(path_of(address));
    }
    return paths;
  }

  // Segment `index` of sound 1001 is the reference that other codes' segments are compared
  // against; a failed fetch gives an empty string.
  std::string real_segment(int index) const {
    const auto answer = get("/hls/1001/" + std::to_string(index) + ".ts");
    return answer ? answer->body : std::string();
  }

  // A failed fetch or any status but 200 gives "", so comparing with "" asserts that the service
  // refuses a digest. Codes it never delivers whole answer 404 here.
  std::string digest_sha(const std::string& code) const {
    const auto answer = get("/__digest/" + code);
    return answer && answer->status == 200 ? between(answer->body, "\"sha256\":\"", "\"") : "";
  }
};

// GBK bytes to UTF-8 with glibc's converter; empty when they aren't GBK.
std::string gbk_to_utf8(std::string_view gbk) {
  return iconv_convert("GBK", "UTF-8", gbk).value_or("");
}

// Converting to UTF-16LE succeeds only for well-formed UTF-8; the converted text is discarded and
// only its presence is used.
bool is_utf8(std::string_view text) {
  return iconv_convert("UTF-8", "UTF-16LE", text).has_value();
}

// Counts every byte that is not a continuation byte (10xxxxxx), so each character counts once by
// its lead byte. For example, one ASCII byte followed by a three-byte character gives 1 + 1 = 2.
// The bytes are not validated.
std::size_t code_points(std::string_view utf8) {
  std::size_t count = 0;
  for (const char c : utf8) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

TEST_F(Misbehaving, EveryFixedCodeHasPageRecordPlaylistAndDigest) {
  for (const std::string& code : sample_service::fixed_codes()) {
    SCOPED_TRACE(code);
    // Codes with a cut or endless document have their own tests below.
    if (sample_service::find_sound(code)->faulty_document != sample_service::Document::none)
      continue;
    // The "?wp" page, the detail record, the playlist and the digest are the four documents every
    // ordinary code must serve.
    const auto page = get("/sound/" + code + "?wp");
    const auto record = get_detail(code);
    const auto playlist = get("/hls/" + code + "/index.m3u8");
    const auto digest = get("/__digest/" + code);
    ASSERT_TRUE(page && record && playlist && digest);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(record->status, 200);
    EXPECT_NE(record->body.find("\"soundstr\":"), std::string::npos);
    EXPECT_EQ(playlist->status, 200);
    EXPECT_TRUE(playlist->body.starts_with("#EXTM3U\n"));
    EXPECT_TRUE(playlist->body.ends_with("#EXT-X-ENDLIST\n"));
    // Codes whose bytes a client can never receive whole, so the digest answers 404 for them and
    // 200 for every other code. A new code of that kind must be added here.
    const std::set<std::string> never_whole = {"seg-cut",       "seg-hang",     "seg-chunk-cut",
                                               "seg-stall",     "seg-not-http", "seg-redirect-loop",
                                               "seg-endless",   "seg-endless-close", "seg-gzip",
                                               "seg-206",       "seg-length-overflow",
                                               "seg-packet-cut", "seg-busy", "seg-mixed", "all-fail"};
    EXPECT_EQ(digest->status, never_whole.contains(code) ? 404 : 200);
  }
}

TEST_F(Misbehaving, PageWithoutTheMarkerGivesNoTitleButTheSoundResolves) {
  const auto page = get("/sound/no-title?wp");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  // The page still carries a title field, but without kTitleMarker, so page_title finds nothing
  // while the playlist still resolves to the full fixture.
  EXPECT_NE(page->body.find("title: \"没有标记的页面"), std::string::npos);
  EXPECT_EQ(page->body.find(kTitleMarker), std::string::npos);
  EXPECT_EQ(page_title(page->body), "");
  EXPECT_EQ(join(listed_paths("no-title")), fixture_file());
}

// format-change: the two committed halves, each in two segments, with the discontinuity
// line before the second half's first segment alone.
TEST_F(Misbehaving, TheFormatChangeSoundHasADiscontinuityBetweenItsHalves) {
  // The two halves are committed beside the main fixture, so their directory comes from
  // SAMPLE_SERVICE_FIXTURE's parent.
  const std::string fixtures = std::filesystem::path(SAMPLE_SERVICE_FIXTURE).parent_path().string();
  const std::string before = read_file(fixtures + "/change-before.ts");
  const std::string after = read_file(fixtures + "/change-after.ts");
  ASSERT_FALSE(before.empty() || after.empty());
  const std::vector<std::string> listed = listed_paths("format-change");
  // Two segments per half; the checks below index listed[0] to listed[3] and rely on this count.
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_EQ(join({listed[0], listed[1]}), before);
  EXPECT_EQ(join({listed[2], listed[3]}), after);
  const auto playlist = get("/hls/format-change/index.m3u8");
  ASSERT_TRUE(playlist);
  const std::string& text = playlist->body;
  // Exactly one discontinuity line must exist, and it must fall after the second address and
  // before the third. A path's position is found inside its full address line.
  const std::size_t line = text.find("#EXT-X-DISCONTINUITY\n");
  ASSERT_NE(line, std::string::npos) << text;
  EXPECT_EQ(text.find("#EXT-X-DISCONTINUITY", line + 1), std::string::npos) << text;
  EXPECT_GT(line, text.find(listed[1])) << text;
  EXPECT_LT(line, text.find(listed[2])) << text;
  // The digest covers both halves in playlist order, not either half alone.
  EXPECT_EQ(digest_sha("format-change"), sha256_hex(before + after));
}

TEST_F(Misbehaving, PageInGbk) {
  const auto page = get("/sound/page-gbk?wp");
  ASSERT_TRUE(page);
  // The header declares GBK and the body fails UTF-8 validation, so the title only parses once it
  // has been converted.
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=gbk");
  EXPECT_FALSE(is_utf8(page->body));
  EXPECT_EQ(page_title(gbk_to_utf8(page->body)), "简体编码的页面");
}

TEST_F(Misbehaving, RecordSourceFields) {
  struct Case {
    const char* code;
    // 1001's value keeps JSON's escaped slashes exactly as sent, plain-source's has none, and
    // no-source's field is empty.
    std::string source;  // the raw value between `source":"` and the next quote
  };
  const Case cases[] = {
      {"no-source", ""},
      {"plain-source", "http://" + host() + "/hls/plain-source/index.m3u8"},
      {"1001", "http:\\/\\/" + host() + "\\/hls\\/1001\\/index.m3u8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const auto record = get_detail(c.code);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->status, 200);
    // between returns the raw text up to the next quote, so escapes are compared as written and
    // not decoded.
    EXPECT_EQ(between(record->body, "source\":\"", "\""), c.source);
  }
}

TEST_F(Misbehaving, PlaylistLineForms) {
  struct Case {
    const char* code;
    const char* line_start;  // of every address line, with the host where one is written
    const char* line_end;
    // caps and query are found by the cutter, while relative (no scheme) and https are not, so a
    // client would list none of their segments.
    std::size_t listed;      // addresses a client cutting "http://" ... ".ts" finds
  };
  const Case cases[] = {
      {"caps", "HTTP://", ".TS", 6},
      {"query", "http://", ".ts?auth_key=1700000000-0-0-5f2b9c", 6},
      {"relative", "", ".ts", 0},
      {"https", "https://", ".ts", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const auto playlist = get("/hls/" + std::string(c.code) + "/index.m3u8");
    ASSERT_TRUE(playlist);
    const auto lines = playlist_lines(playlist->body);
    ASSERT_EQ(lines.size(), 6u);
    for (std::size_t k = 0; k < lines.size(); ++k) {
      // Relative lines carry no scheme and no host, so the host is only expected after a non-empty
      // scheme.
      const std::string host_part = *c.line_start ? host() : "";
      const std::string expected_start = c.line_start + host_part;
      // rfind(prefix, 0) == 0 is a starts-with test. Each of the six lines must also end with its
      // own index 0 to 5 and the case's ending.
      EXPECT_EQ(lines[k].rfind(expected_start, 0), 0u) << lines[k];
      EXPECT_TRUE(lines[k].ends_with(std::to_string(k) + c.line_end)) << lines[k];
    }
    const auto listed = listed_paths(c.code);
    EXPECT_EQ(listed.size(), c.listed);
    // Only codes a client can list are fetched and compared with the fixture.
    if (c.listed > 0) {
      EXPECT_EQ(join(listed), fixture_file());
    }
  }
}

TEST_F(Misbehaving, SegmentsWithAQueryOrRelativeAddressesAreServed) {
  // The query string does not change what is served: it still gives segment 0 of 1001.
  EXPECT_EQ(join({"/hls/query/0.ts?auth_key=1700000000-0-0-5f2b9c"}), real_segment(0));
  std::vector<std::string> resolved;
  // Relative lines are resolved by hand against the playlist's directory, as a client that
  // supports them would do.
  for (int k = 0; k < 6; ++k) resolved.push_back("/hls/relative/" + std::to_string(k) + ".ts");
  EXPECT_EQ(join(resolved), fixture_file());
}

TEST_F(Misbehaving, SegmentListedTwice) {
  const auto listed = listed_paths("twice");
  // Seven entries where six segments exist: segment 1 appears at positions 1 and 2.
  ASSERT_EQ(listed.size(), 7u);
  EXPECT_EQ(listed[1], listed[2]);
  const std::string joined = join(listed);
  const std::string fixture = fixture_file();
  const std::string one = real_segment(1);
  // The fixture from past segments 0 and 1 holds segments 2 to 5, so the expected bytes are 0, 1,
  // 1 and then that remainder.
  EXPECT_EQ(joined, real_segment(0) + one + one + fixture.substr(real_segment(0).size() + one.size()));
  // The digest counts the repeated segment, matching what a client joins.
  EXPECT_EQ(digest_sha("twice"), sha256_hex(joined));
}

TEST_F(Misbehaving, EmptyPlaylist) {
  const auto playlist = get("/hls/empty/index.m3u8");
  ASSERT_TRUE(playlist);
  EXPECT_EQ(playlist->body.rfind("#EXTM3U\n", 0), 0u);
  EXPECT_TRUE(playlist->body.ends_with("#EXT-X-ENDLIST\n"));
  // A well-formed playlist with a header and an end tag but no entries; its digest is SHA-256 of
  // empty input.
  EXPECT_EQ(playlist->body.find("#EXTINF"), std::string::npos);
  EXPECT_TRUE(playlist_lines(playlist->body).empty());
  EXPECT_EQ(digest_sha("empty"), sha256_hex(""));
}

TEST_F(Misbehaving, TenThousandSegments) {
  const auto listed = listed_paths("many");
  ASSERT_EQ(listed.size(), 10000u);
  EXPECT_EQ(listed.front(), "/hls/many/0.ts");
  EXPECT_EQ(listed.back(), "/hls/many/9999.ts");
  // Each of the 10000 segments is 188 bytes, so the digest reports 10000 × 188 = 1880000. The
  // trailing comma in the match pins the whole number.
  EXPECT_EQ(join({listed.back()}).size(), 188u);
  const auto beyond = get("/hls/many/10000.ts");
  ASSERT_TRUE(beyond);
  // Index 10000 is one past the last listed segment.
  EXPECT_EQ(beyond->status, 404);
  const auto digest = get("/__digest/many");
  ASSERT_TRUE(digest);
  EXPECT_NE(digest->body.find("\"bytes\":1880000,"), std::string::npos);
}

TEST_F(Misbehaving, SegmentAnsweringNotFoundWithHtml) {
  const auto missing = get("/hls/seg-404/2.ts");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(missing->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(missing->body.find("<html>"), std::string::npos);
  // The others answer, and the digest counts the error page as a client receives it.
  const std::string joined = join(listed_paths("seg-404"));
  // Segment 2's HTML error page sits in segment 2's place between the real segments.
  EXPECT_EQ(joined, real_segment(0) + real_segment(1) + missing->body + real_segment(3) +
                        real_segment(4) + real_segment(5));
  EXPECT_EQ(digest_sha("seg-404"), sha256_hex(joined));
}

TEST_F(Misbehaving, SegmentCutMidBody) {
  std::string length;
  std::size_t received = 0;
  // The response handler captures the announced length, and the content receiver sums the bytes
  // that actually arrive before the connection drops.
  const auto answer = client()->Get(
      "/hls/seg-cut/2.ts",
      [&](const httplib::Response& response) {
        length = response.get_header_value("Content-Length");
        return true;
      },
      [&](const char*, std::size_t size) {
        received += size;
        return true;
      });
  // The announced length is the full segment but only half arrives, so the library reports
  // failure. For example, with a 1000-byte segment, 500 bytes would be received.
  EXPECT_FALSE(answer);
  EXPECT_EQ(length, std::to_string(real_segment(2).size()));
  EXPECT_EQ(received, real_segment(2).size() / 2);
  EXPECT_EQ(digest_sha("seg-cut"), "");
}

TEST_F(Misbehaving, SegmentTricklesSlowlyButWhole) {
  const auto start = std::chrono::steady_clock::now();
  // kPatience keeps the slow but complete answer from being cut by a read time-out.
  const auto answer = client(test_support::kPatience)->Get("/hls/seg-slow/2.ts");
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, real_segment(2));
  // The bound assumes one 188-byte packet per 20 ms, with 10% slack. For example, 10 packets must
  // take at least 10 × 20 ms × 9 / 10 = 180 ms.
  EXPECT_GE(took, (answer->body.size() / 188) * 20ms * 9 / 10);
}

TEST_F(Misbehaving, SegmentThatNeverAnswersHoldsOnlyItsOwnConnection) {
  // A 300 ms read time-out ends the client's wait and gives a Read error. The service keeps the
  // connection open.
  const auto hanging = client(300ms)->Get("/hls/seg-hang/2.ts");
  EXPECT_FALSE(hanging);
  EXPECT_EQ(hanging.error(), httplib::Error::Read);
  // Other segments of the same sound answer meanwhile.
  EXPECT_EQ(join({"/hls/seg-hang/1.ts"}), real_segment(1));
}

// Each path gets a fresh service, so one stop covers exactly one long answer.
TEST(Stop, EndsLongAnswersAtOnce) {
  // A hanging segment, two trickling ones, one stalled after its head, an endless page, a
  // playlist stalled halfway, a 64 GiB segment and the digest of 6.8 PB, each
  // under way when the service stops.
  for (const char* path : {"/hls/seg-hang/2.ts", "/hls/seg-slow/2.ts", "/hls/seg-stall/2.ts",
                           "/hls/seg-trickle/2.ts", "/sound/page-endless", "/hls/list-stall/index.m3u8",
                           "/hls/synth-1x68719476736/0.ts",
                           "/__digest/synth-100000x68719476736"}) {
    SCOPED_TRACE(path);
    auto service = sample_service::Service::start({});
    ASSERT_TRUE(service);
    // The request runs on another thread so that stop can be called while the answer is still
    // under way. Its body is discarded as it arrives, and the 10 s read time-out only bounds the
    // wait if stop misbehaves.
    auto waiting = std::async(std::launch::async, [&] {
      httplib::Client client("127.0.0.1", service->port());
      client.set_read_timeout(10s);
      return client.Get(path, [](const char*, std::size_t) { return true; });
    });
    // Segment requests show in the log once under way; the digest's doesn't, so give it time.
    for (int tries = 0; tries < 100 && service->requests().empty(); ++tries) {
      std::this_thread::sleep_for(10ms);
    }
    std::this_thread::sleep_for(200ms);

    // A minute is far longer than any load makes a stop take, and far shorter than the
    // answers it cuts (ten minutes, an endless page, 64 GiB).
    const auto start = std::chrono::steady_clock::now();
    service->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1min);
    // The client must be released within kPatience, and its Get must report failure because the
    // answer is cut.
    ASSERT_EQ(waiting.wait_for(test_support::kPatience), std::future_status::ready);
    EXPECT_FALSE(waiting.get()) << "a whole answer arrived";
  }
}

TEST_F(Misbehaving, SegmentReachedThroughARedirect) {
  auto plain = client();
  const auto moved = plain->Get("/hls/seg-redirect/2.ts");
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->status, 302);
  // The Location header points at 1001's segment 2 on the same host, written as an absolute
  // address.
  EXPECT_EQ(moved->get_header_value("Location"), "http://" + host() + "/hls/1001/2.ts");

  auto following = client();
  following->set_follow_location(true);
  const auto followed = following->Get("/hls/seg-redirect/2.ts");
  ASSERT_TRUE(followed);
  EXPECT_EQ(followed->body, real_segment(2));
  // The joined size lacks exactly segment 2's bytes, so fetching the 302 without following it
  // contributes no bytes.
  EXPECT_EQ(join(listed_paths("seg-redirect")).size(), fixture_file().size() - real_segment(2).size());
}

TEST_F(Misbehaving, SegmentWithAHeaderBlockOver5000Bytes) {
  // A raw exchange sees the header block byte for byte, with Connection: close so the read ends
  // when the service closes.
  const std::string answer = raw_exchange(
      service_->port(), "GET /hls/seg-big-head/2.ts HTTP/1.1\r\nHost: " + host() +
                            "\r\nConnection: close\r\n\r\n", test_support::kPatience);
  const std::size_t end = answer.find("\r\n\r\n");
  ASSERT_NE(end, std::string::npos);
  // end + 4 counts the head including its blank line; that head alone must be larger than 5000
  // bytes.
  EXPECT_GT(end + 4, 5000u);
  EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  EXPECT_EQ(answer.substr(end + 4), real_segment(2));
}

TEST_F(Misbehaving, TitlesThatMakePoorFileNames) {
  struct Case {
    const char* code;
    std::string title;
  };
  const Case cases[] = {
      {"title-chars", "..\\..\\越界 a\\b/c:d*e?f\"g<h>i|j"},
      {"title-con", "CON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const auto page = get("/sound/" + std::string(c.code) + "?wp");
    ASSERT_TRUE(page);
    EXPECT_EQ(page_title(page->body), c.title);
    EXPECT_EQ(join(listed_paths(c.code)), fixture_file());
  }
  const auto page = get("/sound/title-long?wp");
  ASSERT_TRUE(page);
  const std::string title = page_title(page->body);
  // 300 characters counted by lead bytes. The byte length is larger whenever multi-byte characters
  // appear, and the title must still be valid UTF-8.
  EXPECT_EQ(code_points(title), 300u);
  EXPECT_TRUE(is_utf8(title));
}

// Segment `index` of `code` asked for as a client does, on a connection kept alive unless
// `close`.
std::string segment_request(const std::string& host, const std::string& code, int index,
                            bool close) {
  // Without Connection: close, HTTP/1.1 keeps the connection alive, which lets the second request
  // below reuse it.
  return "GET /hls/" + code + "/" + std::to_string(index) + ".ts HTTP/1.1\r\nHost: " + host +
         "\r\n" + (close ? "Connection: close\r\n" : "") + "\r\n";
}

TEST_F(Misbehaving, SegmentFramingsOnTheWire) {
  enum class Body { whole, half, empty };
  struct Case {
    const char* code;
    const char* status_line;
    const char* framing;
    Body body;
    // For "close" framing the answer has no length, so its end is the service closing the
    // connection.
    bool ends;          // the framing's end arrives (for "close": the connection closes)
    std::size_t extra;  // bytes past the answer
    bool closes;        // the service closes a connection the client asked to keep
  };
  const Case cases[] = {
      {"1001", "HTTP/1.1 200 OK", "length", Body::whole, true, 0, false},
      {"seg-chunked", "HTTP/1.1 200 OK", "chunked", Body::whole, true, 0, false},
      {"seg-chunk-cut", "HTTP/1.1 200 OK", "chunked", Body::half, false, 0, true},
      {"seg-close", "HTTP/1.1 200 OK", "close", Body::whole, true, 0, true},
      {"seg-204", "HTTP/1.1 204 No Content", "none", Body::empty, true, 0, false},
      {"seg-extra", "HTTP/1.1 200 OK", "length", Body::whole, true, 100, false},
      {"seg-big-head", "HTTP/1.1 200 OK", "length", Body::whole, true, 0, false},
  };
  const std::string segment = real_segment(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    RawConnection connection(service_->port());
    ASSERT_TRUE(connection.send(segment_request(host(), c.code, 2, false)));
    // Reading stops once the answer parses complete and any extra bytes expected after it have
    // arrived, or when kPatience runs out.
    connection.receive(test_support::kPatience, [&](const std::string& received) {
      const RawAnswer answer = parse_answer(received);
      return answer.complete && answer.rest.size() >= c.extra;
    });
    const RawAnswer answer = parse_answer(connection.received());
    EXPECT_EQ(answer.status_line, c.status_line);
    EXPECT_EQ(answer.framing, c.framing);
    // seg-chunk-cut stops halfway through the body, seg-204 has no body, and every other case
    // carries the whole of segment 2.
    const std::string body = c.body == Body::whole  ? segment
                             : c.body == Body::half ? segment.substr(0, segment.size() / 2)
                                                    : "";
    EXPECT_EQ(answer.body, body);
    if (answer.framing == "chunked") {
      // At least two chunks, so the decoding of more than one chunk is exercised.
      EXPECT_GE(answer.chunks, 2u);
    }
    // For "close" framing completion is only known by the close itself, so the close stands in for
    // the end.
    EXPECT_EQ(answer.framing == "close" ? connection.peer_closed() : answer.complete, c.ends);
    EXPECT_EQ(answer.rest.size(), c.extra);
    EXPECT_EQ(connection.peer_closed(), c.closes);
    // A connection the service closed cannot carry the second request.
    if (c.closes) continue;

    // The same connection serves the next segment; its answer follows the extra bytes.
    connection.clear_received();
    ASSERT_TRUE(connection.send(segment_request(host(), c.code, 3, true)));
    // The second request asks for close, so reading ends when the service closes the connection.
    connection.receive(test_support::kPatience);  // until the asked-for close
    const RawAnswer next = parse_answer(connection.received());
    EXPECT_EQ(next.status_line, "HTTP/1.1 200 OK");
    EXPECT_TRUE(next.complete);
    EXPECT_EQ(next.body, real_segment(3));
  }
}

TEST_F(Misbehaving, SegmentsAClientLibraryReadsWhole) {
  struct Case {
    const char* code;
    int status;
    bool has_body;  // segment 2's bytes, or no body at all
  };
  const Case cases[] = {
      {"seg-chunked", 200, true},
      {"seg-close", 200, true},
      {"seg-extra", 200, true},
      {"seg-204", 204, false},
  };
  const std::string fixture = fixture_file();
  const std::string segment = real_segment(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const auto answer = get("/hls/" + std::string(c.code) + "/2.ts");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.status);
    // seg-204 gives an empty body, and the other three must reach the library as segment 2 whole.
    EXPECT_EQ(answer->body, c.has_body ? segment : "");
    const std::string joined = join(listed_paths(c.code));
    // The end of segments 0 and 1 marks where segment 2 sits in the fixture. When there is no
    // body, the expected join cuts exactly that span out.
    const std::size_t at = real_segment(0).size() + real_segment(1).size();
    EXPECT_EQ(joined, c.has_body ? fixture : fixture.substr(0, at) + fixture.substr(at + segment.size()));
    EXPECT_EQ(digest_sha(c.code), sha256_hex(joined));
  }
}

TEST_F(Misbehaving, SegmentAnsweredWithoutHttp) {
  RawConnection connection(service_->port());
  ASSERT_TRUE(connection.send(segment_request(host(), "seg-not-http", 2, false)));
  connection.receive(test_support::kPatience);
  EXPECT_TRUE(connection.peer_closed());
  // The segment's bytes arrive with no status line or headers, followed by a close, so the HTTP
  // library below sees a failure.
  EXPECT_EQ(connection.received(), real_segment(2));
  EXPECT_FALSE(get("/hls/seg-not-http/2.ts"));
}

TEST_F(Misbehaving, SegmentStallsAfterItsHeadUntilTheServiceStops) {
  RawConnection connection(service_->port());
  ASSERT_TRUE(connection.send(segment_request(host(), "seg-stall", 2, false)));
  // Reading stops at the end of the head, before any body could follow.
  connection.receive(test_support::kPatience, [](const std::string& received) {
    return received.find("\r\n\r\n") != std::string::npos;
  });
  const RawAnswer answer = parse_answer(connection.received());
  EXPECT_EQ(answer.status_line, "HTTP/1.1 200 OK");
  // The head announces the full segment length, but no body byte follows it.
  EXPECT_EQ(answer.header("Content-Length"), std::to_string(real_segment(2).size()));
  EXPECT_EQ(answer.body, "");

  // A further 300 ms brings no body and no close; only stopping the service ends the connection.
  connection.receive(300ms);
  EXPECT_EQ(parse_answer(connection.received()).body, "");
  EXPECT_FALSE(connection.peer_closed());

  service_->stop();
  connection.receive(test_support::kPatience);
  EXPECT_TRUE(connection.peer_closed());
  EXPECT_EQ(parse_answer(connection.received()).body, "");
}

TEST_F(Misbehaving, SegmentRedirectingToItselfForEver) {
  const std::string self = "http://" + host() + "/hls/seg-redirect-loop/2.ts";
  const auto moved = get("/hls/seg-redirect-loop/2.ts");
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->status, 302);
  // The Location header names the very path that was asked for, so following it never leaves the
  // loop.
  EXPECT_EQ(moved->get_header_value("Location"), self);

  // The log is cleared so that the count below holds only the followed requests.
  service_->clear_requests();
  auto following = client();
  following->set_follow_location(true);
  const auto followed = following->Get("/hls/seg-redirect-loop/2.ts");
  EXPECT_FALSE(followed);
  EXPECT_EQ(followed.error(), httplib::Error::ExceedRedirectCount);
  // More than two logged requests show that the library followed several hops before giving up.
  EXPECT_GT(service_->requests().size(), 2u);
}

TEST_F(Misbehaving, EverySegmentListedWhereNothingListens) {
  const auto page = get("/sound/all-fail?wp");
  ASSERT_TRUE(page);
  EXPECT_EQ(page_title(page->body), kRealTitle);

  const auto playlist = get("/hls/all-fail/index.m3u8");
  ASSERT_TRUE(playlist);
  const auto lines = playlist_lines(playlist->body);
  ASSERT_EQ(lines.size(), 6u);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    EXPECT_EQ(lines[k], "http://127.0.0.1:1/hls/all-fail/" + std::to_string(k) + ".ts");
  }
  // These lines are plain enough that the cutting client lists exactly the same addresses.
  EXPECT_EQ(listed_addresses(playlist->body), lines);

  httplib::Client refused("127.0.0.1", 1);
  // A 2 s connection time-out bounds the wait, although a refused connection normally fails at
  // once.
  refused.set_connection_timeout(2s);
  const auto fetched = refused.Get(path_of(lines[0]));
  EXPECT_FALSE(fetched);
  EXPECT_EQ(fetched.error(), httplib::Error::Connection);
}

TEST_F(Misbehaving, KeyLineBeforeTheSegments) {
  const auto playlist = get("/hls/key-line/index.m3u8");
  ASSERT_TRUE(playlist);
  const std::string& text = playlist->body;
  const std::string key_uri = "http://" + host() + "/hls/key-line/key.bin";
  // The whole key line, bounded by newlines, must come before the first segment address.
  const std::string key_line = "\n#EXT-X-KEY:METHOD=AES-128,URI=\"" + key_uri + "\"\n";
  const std::size_t key_at = text.find(key_line);
  ASSERT_NE(key_at, std::string::npos);
  EXPECT_LT(key_at, text.find(".ts"));
  // Without carriage returns, every line ends at a bare "\n", which is what the run-on check below
  // expects.
  EXPECT_EQ(text.find('\r'), std::string::npos);

  // Cutting "http://" ... ".ts" runs the key's address into the first segment's.
  const auto listed = listed_addresses(text);
  ASSERT_EQ(listed.size(), 6u);
  // The first cut spans from the key's address through the EXTINF line to segment 0's full
  // address.
  EXPECT_TRUE(listed[0].starts_with(key_uri + "\"\n#EXTINF:")) << listed[0];
  EXPECT_TRUE(listed[0].ends_with("\nhttp://" + host() + "/hls/key-line/0.ts")) << listed[0];
  for (std::size_t k = 1; k < listed.size(); ++k) {
    EXPECT_EQ(listed[k], "http://" + host() + "/hls/key-line/" + std::to_string(k) + ".ts");
  }

  // Parsing by lines instead of cutting gives six clean addresses, and the digest matches the
  // fixture, ignoring the key.
  const auto lines = playlist_lines(text);
  std::vector<std::string> paths;
  for (const std::string& line : lines) paths.push_back(path_of(line));
  EXPECT_EQ(join(paths), fixture_file());
  EXPECT_EQ(digest_sha("key-line"), sha256_hex(fixture_file()));

  const auto key = get(path_of(key_uri));
  ASSERT_TRUE(key);
  EXPECT_EQ(key->status, 200);
  // 16 bytes, the size of an AES-128 key.
  EXPECT_EQ(key->body.size(), 16u);
  const auto no_key = get("/hls/1001/key.bin");
  ASSERT_TRUE(no_key);
  // Only key-line serves a key; 1001 answers 404 for the same name.
  EXPECT_EQ(no_key->status, 404);
}

}  // namespace
}  // namespace service_test

namespace service_test {
namespace {

// A document request as the program sends it (the detail with its two header lines).
std::string document_request(const std::string& host, const std::string& target,
                             const std::string& code) {
  // The same Host header also builds the Referer, which points at the sound's page for `code`.
  return "GET " + target + " HTTP/1.1\r\nHost: " + host +
         "\r\nX-Requested-With: XMLHttpRequest\r\nReferer: http://" + host + "/sound/" + code +
         "\r\n\r\n";
}

// Everything but the last bytes arrives: what the program looks for is all there.
TEST_F(Misbehaving, DocumentsCutShortOfTheirEnd) {
  struct Case {
    const char* code;
    const char* target;
    const char* framing;
    const char* opening;  // what the document starts with
    const char* sought;   // what the program looks for in it, which has arrived
  };
  const Case cases[] = {
      {"page-cut", "/sound/page-cut?wp", "length", "<!DOCTYPE html>", "（来自@TavroAPP"},
      {"detail-cut", "/sound/detail?ids=%5Bdetail-cut%5D", "length", "{", "index.m3u8\","},
      {"list-cut", "/hls/list-cut/index.m3u8", "length", "#EXTM3U\n", "/5.ts"},
      {"list-chunk-cut", "/hls/list-chunk-cut/index.m3u8", "chunked", "#EXTM3U\n", "/5.ts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    RawConnection connection(service_->port());
    ASSERT_TRUE(connection.send(document_request(host(), c.target, c.code)));
    // Reading runs until the service closes, since a cut document never completes.
    connection.receive(test_support::kPatience);
    EXPECT_TRUE(connection.peer_closed());
    const RawAnswer answer = parse_answer(connection.received());
    EXPECT_EQ(answer.status_line, "HTTP/1.1 200 OK");
    EXPECT_EQ(answer.framing, c.framing);
    EXPECT_FALSE(answer.complete);
    EXPECT_TRUE(answer.body.starts_with(c.opening)) << answer.body.substr(0, 40);
    EXPECT_NE(answer.body.find(c.sought), std::string::npos);
    if (answer.framing == "length") {
      // A length-framed document stops exactly kDocumentTail bytes short of its announced length.
      EXPECT_EQ(answer.body.size(),
                std::stoull(answer.header("Content-Length")) - sample_service::kDocumentTail);
    }
  }
  // Their other documents are whole: each cut applies to one document only.
  EXPECT_EQ(listed_paths("page-cut").size(), 6u);
  EXPECT_EQ(get_detail("list-cut")->status, 200);
}

TEST_F(Misbehaving, PlaylistStallsShortOfItsEndAndPageNeverEnds) {
  RawConnection stalled(service_->port());
  ASSERT_TRUE(stalled.send(document_request(host(), "/hls/list-stall/index.m3u8", "list-stall")));
  // Waits until all but kDocumentTail bytes of the announced length have arrived.
  stalled.receive(test_support::kPatience, [](const std::string& received) {
    const RawAnswer answer = parse_answer(received);
    const std::string length = answer.header("Content-Length");
    return !length.empty() &&
           answer.body.size() >= std::stoull(length) - sample_service::kDocumentTail;
  });
  // A further 300 ms brings nothing more, and the connection stays open.
  stalled.receive(300ms);  // nothing more comes
  EXPECT_FALSE(stalled.peer_closed());
  const RawAnswer half = parse_answer(stalled.received());
  EXPECT_EQ(half.body.size(),
            std::stoull(half.header("Content-Length")) - sample_service::kDocumentTail);

  RawConnection endless(service_->port());
  ASSERT_TRUE(endless.send(document_request(host(), "/sound/page-endless?wp", "page-endless")));
  // 9 << 20 is 9437184 raw bytes, including the head and chunk framing.
  endless.receive(test_support::kPatience,
                  [](const std::string& received) { return received.size() > (9u << 20); });
  EXPECT_FALSE(endless.peer_closed());
  const RawAnswer answer = parse_answer(endless.received());
  EXPECT_EQ(answer.framing, "chunked");
  EXPECT_FALSE(answer.complete);
  // The decoded body has passed 8 << 20 = 8388608 bytes, while the answer is still incomplete and
  // the connection open.
  EXPECT_GT(answer.body.size(), 8u << 20);
}

TEST_F(Misbehaving, EveryAnswerOfAFloodingSoundSetsFiftyNewCookies) {
  // The names are collected across all three answers, so a name repeated in another answer is also
  // caught.
  std::set<std::string> names;
  for (const std::string& path : {std::string("/sound/cookie-flood?wp"),
                                  std::string("/hls/cookie-flood/index.m3u8"),
                                  std::string("/hls/cookies-3/0.ts")}) {
    SCOPED_TRACE(path);
    const RawAnswer answer = parse_answer(
        raw_exchange(service_->port(),
                     "GET " + path + " HTTP/1.1\r\nHost: " + host() + "\r\nConnection: close\r\n\r\n",
                     test_support::kPatience));
    EXPECT_TRUE(answer.complete);
    std::size_t cookies = 0;
    // Walks the head line by line, splitting on CRLF.
    for (std::size_t at = 0, end; (end = answer.head.find("\r\n", at)) != std::string::npos;
         at = end + 2) {
      const std::string line = answer.head.substr(at, end - at);
      if (!line.starts_with("Set-Cookie: ")) continue;
      ++cookies;
      // Twelve characters is the length of "Set-Cookie: ", and the name runs from there to the
      // first '='.
      names.insert(line.substr(12, line.find('=') - 12));
      EXPECT_GT(line.size(), 3000u);
    }
    // 50 cookies per answer across three answers gives 150 distinct names.
    EXPECT_EQ(cookies, 50u);
  }
  EXPECT_EQ(names.size(), 150u) << "a name came twice";
  // Despite the cookies, cookies-3's playlist lists its three segments.
  EXPECT_EQ(listed_paths("cookies-3").size(), 3u);
}

TEST_F(Misbehaving, SegmentTricklesAByteAtATime) {
  RawConnection connection(service_->port());
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(connection.send(segment_request(host(), "seg-trickle", 2, false)));
  connection.receive(test_support::kPatience, [](const std::string& received) {
    return parse_answer(received).body.size() >= 5;
  });
  const auto took = std::chrono::steady_clock::now() - start;
  const RawAnswer answer = parse_answer(connection.received());
  EXPECT_EQ(answer.header("Content-Length"), std::to_string(real_segment(2).size()));
  ASSERT_GE(answer.body.size(), 5u);
  // The first byte comes with the head and the next four at 100 ms each, which gives at least 400
  // ms. With 10% slack the bound is 360 ms.
  EXPECT_GE(took, 4 * 100ms * 9 / 10);  // a byte every 100 ms, the first with the head
  EXPECT_EQ(answer.body, real_segment(2).substr(0, answer.body.size()));
}

TEST_F(Misbehaving, SegmentSentAsGzipThoughNoneWasAsked) {
  const RawAnswer answer = parse_answer(raw_exchange(
      service_->port(),
      "GET /hls/seg-gzip/2.ts HTTP/1.1\r\nHost: " + host() + "\r\nConnection: close\r\n\r\n",
      test_support::kPatience));
  EXPECT_EQ(answer.header("Content-Encoding"), "gzip");
  const std::string segment = real_segment(2);
  // A stored deflate block holds at most 65535 bytes, so the segment fits in one block.
  ASSERT_LT(segment.size(), 0xFFFFu);  // one stored block: header, block head, bytes, trailer
  const std::string& body = answer.body;
  // 10 bytes of gzip header, 5 bytes of stored-block head (a flag byte and two 16-bit lengths),
  // the raw bytes, and an 8-byte CRC-32 and size trailer.
  ASSERT_EQ(body.size(), 10 + 5 + segment.size() + 8);
  // The gzip magic bytes and the deflate method byte.
  EXPECT_EQ(body.substr(0, 3), "\x1f\x8b\x08");
  // The first byte after the header marks a final block with no compression.
  EXPECT_EQ(body[10], '\x01');
  EXPECT_EQ(body.substr(15, segment.size()), segment);
  // The body arrives encoded though none was asked for, so the service gives no digest for this
  // code.
  EXPECT_EQ(digest_sha("seg-gzip"), "");
}

// Busy segments answer by how often they have been asked since the log was last cleared,
// so that each test (and each case of one) starts them afresh.
TEST_F(Misbehaving, BusySegmentsAnswer503UntilAskedAgain) {
  const struct {
    const char* code;
    std::vector<int> statuses;  // of successive requests
    const char* retry_after;    // on each 503
    // seg-flaky turns to 200 on its third request, seg-retry-after on its second, and seg-busy
    // never does.
    std::string digest;         // empty: 404, never whole
  } cases[] = {
      {"seg-flaky", {503, 503, 200, 200}, "", sha256_hex(fixture_file())},
      {"seg-retry-after", {503, 200, 200}, "2", sha256_hex(fixture_file())},
      {"seg-busy", {503, 503, 503, 503}, "3600", ""},
  };
  for (const auto& c : cases) {
    // Running each case twice, clearing the log before each run, shows that the count restarts.
    for (int round = 0; round < 2; ++round) {  // the second after the log was cleared
      SCOPED_TRACE(std::string(c.code) + " round " + std::to_string(round));
      service_->clear_requests();
      const std::string path = "/hls/" + std::string(c.code) + "/2.ts";
      for (const int status : c.statuses) {
        const auto answer = get(path);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, status);
        if (status == 503) {
          // The Retry-After value is only checked on 503 answers; a 200 must carry segment 2
          // whole.
          EXPECT_EQ(answer->get_header_value("Retry-After"), c.retry_after);
        } else {
          EXPECT_EQ(answer->body, real_segment(2));
        }
      }
      // The other segments answer at once, however often the faulty one was asked.
      EXPECT_EQ(get("/hls/" + std::string(c.code) + "/3.ts")->body, real_segment(3));
    }
    // seg-busy is never whole, so its digest answers 404 and digest_sha gives "".
    EXPECT_EQ(digest_sha(c.code), c.digest);
  }
}

// The codes for taking up a download: segment 2's first request hangs, and a later one
// gets the whole segment; list-cut-second's second playlist is cut, the first and third
// whole. Both start afresh when the log is cleared.
TEST_F(Misbehaving, HangOnceAndCutSecondAnswerByHowOftenTheyWereAsked) {
  // The log is cleared before each code so that the first request below counts as that code's
  // first.
  for (const std::string code : {"seg-hang-once", "list-cut-second"}) {
    SCOPED_TRACE(code);
    service_->clear_requests();
    // Never answered: a short read time-out ends the client's wait, not the service.
    auto hanging =
        std::async(std::launch::async, [&] { return client(1s)->Get("/hls/" + code + "/2.ts"); });
    // Waits up to two minutes for the hanging request to reach the log, so that the next request
    // is certainly counted as a later one.
    const auto deadline = std::chrono::steady_clock::now() + 2min;
    while (service_->requests().empty() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(10ms);
    ASSERT_FALSE(service_->requests().empty()) << "awaited: the first request in the log";
    EXPECT_EQ(get("/hls/" + code + "/2.ts")->body, real_segment(2));
    // The hanging request's read must have timed out rather than received an answer.
    EXPECT_FALSE(hanging.get()) << "the first request was answered";  // its read timed out
    EXPECT_EQ(digest_sha(code), sha256_hex(fixture_file()));
  }
  const std::string playlist = "/hls/list-cut-second/index.m3u8";
  // Each round fetches whole, cut, whole. Clearing the log before the second round makes it repeat
  // the same pattern.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    service_->clear_requests();
    EXPECT_TRUE(get(playlist));
    EXPECT_FALSE(get(playlist));
    EXPECT_TRUE(get(playlist));
  }
}

}  // namespace
}  // namespace service_test
