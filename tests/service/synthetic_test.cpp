// Synthetic sounds "synth-<count>x<bytes>": any size, deterministic, streamed, with a digest.
#include <fstream>
#include <thread>

#include "tests/service/support.hpp"
#include "tools/sample-service/synth.hpp"

namespace service_test {
namespace {

using Synthetic = ServiceTest;

// {"code":...,"bytes":N,"sha256":"..."} read with the program's kind of cut.
struct Digest {
  std::uint64_t bytes = 0;
  std::string sha256;
};

Digest digest_of(const httplib::Result& answer) {
  return {std::stoull(between(answer->body, "\"bytes\":", ",")),
          between(answer->body, "\"sha256\":\"", "\"")};
}

// Peak resident memory of this process, in KiB.
long peak_rss_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return -1;
}

TEST_F(Synthetic, SegmentsJoinIntoTheAdvertisedDigest) {
  struct Case {
    std::size_t count;
    std::size_t bytes;
  };
  // One byte; a few small ones; segments spanning several 64 KiB stream chunks.
  for (const Case c : {Case{1, 1}, Case{5, 188}, Case{3, 1000}, Case{2, 200000}}) {
    const std::string code = "synth-" + std::to_string(c.count) + "x" + std::to_string(c.bytes);
    SCOPED_TRACE(code);
    const auto playlist = get("/hls/" + code + "/index.m3u8");
    ASSERT_TRUE(playlist);
    const auto addresses = listed_addresses(playlist->body);
    ASSERT_EQ(addresses.size(), c.count);
    std::string joined;
    for (const std::string& address : addresses) {
      const auto segment = get(path_of(address));
      ASSERT_TRUE(segment);
      EXPECT_EQ(segment->body.size(), c.bytes);
      joined += segment->body;
    }
    const auto digest = get("/__digest/" + code);
    ASSERT_TRUE(digest);
    EXPECT_EQ(digest_of(digest).bytes, c.count * c.bytes);
    EXPECT_EQ(digest_of(digest).sha256, sha256_hex(joined));
  }
}

TEST_F(Synthetic, BytesDependOnSegmentAndOffsetOnly) {
  const auto first = get("/hls/synth-2x1000/0.ts");
  const auto again = get("/hls/synth-2x1000/0.ts");
  const auto second = get("/hls/synth-2x1000/1.ts");
  const auto other_sound = get("/hls/synth-9x1000/0.ts");
  ASSERT_TRUE(first && again && second && other_sound);
  EXPECT_EQ(first->body, again->body);
  EXPECT_NE(first->body, second->body);
  EXPECT_EQ(first->body, other_sound->body);

  // A stretch from the middle, produced on its own, is that stretch of the whole.
  const auto tail = client()->Get("/hls/synth-2x1000/0.ts", {{"Range", "bytes=333-998"}});
  ASSERT_TRUE(tail);
  EXPECT_EQ(tail->status, 206);
  EXPECT_EQ(tail->body, first->body.substr(333, 666));
}

// A client judges a body that starts with the sync byte as 188-byte packets, which random
// bytes are not: no synthetic segment may start with it, though one in 256 would by chance.
TEST(SyntheticBytes, NoSegmentStartsWithTheSyncByte) {
  int starts_with_sync = 0;
  for (std::uint64_t segment = 0; segment < 5000; ++segment) {
    char first = 0;
    sample_service::synth_fill(segment, 0, &first, 1);
    if (first == 0x47) ++starts_with_sync;
  }
  EXPECT_EQ(starts_with_sync, 0);
}

TEST_F(Synthetic, MalformedShapesAreUnknownCodes) {
  for (const char* code : {"synth-0x10", "synth-10x0", "synth-01x5", "synth-5x05", "synth-5x",
                           "synth-x5", "synth-5x5x", "synth-5X5", "synth-+5x5", "synth--5x5",
                           "synth-100001x1", "synth-1x68719476737", "synth-99999999999999999999x1"}) {
    SCOPED_TRACE(code);
    for (const std::string& path :
         {std::string("/sound/") + code, "/hls/" + std::string(code) + "/index.m3u8"}) {
      const auto answer = get(path);
      ASSERT_TRUE(answer);
      EXPECT_EQ(answer->status, 404);
    }
  }
  const auto largest = get("/hls/synth-100000x68719476736/index.m3u8");
  ASSERT_TRUE(largest);
  EXPECT_EQ(largest->status, 200);
}

TEST_F(Synthetic, LargeSegmentStreamsWithoutBeingHeldInMemory) {
  constexpr std::size_t kSize = 128u << 20;
  const std::string code = "synth-1x" + std::to_string(kSize);
  [[maybe_unused]] const long peak_before = peak_rss_kib();  // unused under TSan

  Sha256 hash;
  std::size_t received = 0;
  const auto answer = client()->Get("/hls/" + code + "/0.ts",
                                    [&](const char* data, std::size_t size) {
                                      hash.update({data, size});
                                      received += size;
                                      return true;
                                    });
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->get_header_value("Content-Length"), std::to_string(kSize));
  EXPECT_EQ(received, kSize);
  // Service and client share this process: neither may have held the segment whole.
  // ThreadSanitizer keeps shadow memory for every byte touched, which swamps the figure.
#if !defined(__SANITIZE_THREAD__)
  EXPECT_LT(peak_rss_kib() - peak_before, static_cast<long>(kSize / 4 / 1024));
#endif

  const auto digest = get("/__digest/" + code);
  ASSERT_TRUE(digest);
  EXPECT_EQ(digest_of(digest).sha256, hash.hex_digest());
}

TEST_F(Synthetic, ServesManyClientsAtOnce) {
  constexpr int kClients = 16;
  const std::string code = "synth-8x50000";
  const auto digest = get("/__digest/" + code);
  ASSERT_TRUE(digest);
  const std::string expected = digest_of(digest).sha256;

  std::vector<std::string> joined(kClients);
  std::vector<std::thread> clients;
  for (int k = 0; k < kClients; ++k) {
    clients.emplace_back([&, k] {
      auto own = client();
      for (int segment = 0; segment < 8; ++segment) {
        const auto answer = own->Get("/hls/" + code + "/" + std::to_string(segment) + ".ts");
        if (answer) joined[k] += answer->body;
      }
    });
  }
  for (std::thread& t : clients) t.join();
  for (int k = 0; k < kClients; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(sha256_hex(joined[k]), expected);
  }
}

}  // namespace
}  // namespace service_test
