// download_m4a against a small server of its own on 127.0.0.1 that answers the media
// fixtures as segments: the M4A file is what the converter makes of the whole segments
// alone (a failed one rolled back as if never fed), and audio that changes format keeps
// the whole sound as .ts.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/core/m4a_download.hpp"
#include "tests/media/media_tools.hpp"
#include "tests/support/test_directory.hpp"

namespace {

using media_test::fixture;

// Answers GET /<n>.ts with the n-th body given, or 404 with a page for a body that is
// "404"; when `later` is given, every request of /<n>.ts after its first gets later's n-th
// body instead. Listens on a free port of 127.0.0.1 until destroyed.
class SegmentServer {
 public:
  explicit SegmentServer(std::vector<std::string> bodies, std::vector<std::string> later = {})
      : bodies_(std::move(bodies)), later_(std::move(later)) {
    server_.Get(R"(/(\d+)\.ts)", [this](const httplib::Request& request, httplib::Response& response) {
      const std::size_t index = std::stoul(request.matches[1]);
      const std::vector<std::string>& bodies = asked_before(index) && !later_.empty() ? later_ : bodies_;
      if (index >= bodies.size() || bodies[index] == "404") {
        response.status = 404;
        response.set_content("<html><body><h1>404 Not Found</h1></body></html>\n", "text/html");
        return;
      }
      response.set_content(bodies[index], "video/mp2t");
    });
    server_.set_keep_alive_max_count(1);  // one answer a connection: nothing lingers at stop()
    port_ = server_.bind_to_any_port("127.0.0.1");
    // Bound and listening already: connections wait in the backlog until the loop runs.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~SegmentServer() {
    server_.stop();
    thread_.join();
  }
  TextList addresses() const {
    std::string list;
    for (std::size_t at = 0; at < bodies_.size(); ++at)
      list += "http://127.0.0.1:" + std::to_string(port_) + "/" + std::to_string(at) + ".ts\r\n";
    return split_text(Text(list), Text("\r\n"));
  }

 private:
  // Whether /<index>.ts was asked for before; counts this request.
  bool asked_before(std::size_t index) {
    std::lock_guard lock(mutex_);
    return asked_[index]++ > 0;
  }

  std::vector<std::string> bodies_;
  std::vector<std::string> later_;
  std::mutex mutex_;
  std::map<std::size_t, int> asked_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

const media::M4aTags kTags{"Sound", "tavro-dl 1.0.0", ""};

class M4aDownload : public ::testing::Test {
 protected:
  void SetUp() override { directory_ = fresh_test_directory("m4a-download-"); }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  M4aDownloadOutcome download(const SegmentServer& server, int concurrent) {
    M4aDestination destination;
    destination.directory = directory_;
    destination.save_m4a = [](PartFile& file) { return file.save_as(Text("out.m4a")); };
    destination.save_ts = [](PartFile& file) { return file.save_as(Text("out.ts")); };
    return download_m4a(server.addresses(), destination, kTags, {}, DownloadOptions{.concurrent = concurrent});
  }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory_))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::filesystem::path directory_;
};

TEST_F(M4aDownload, AFailedSegmentIsAsIfNeverFedAndItsTimeIsSilence) {
  const std::vector<std::string> segments = media_test::segments_of(fixture("gap-whole.ts"));
  ASSERT_EQ(segments.size(), 4u);
  const auto expected = media_test::convert(fixture("gap.ts"), kTags);
  const auto whole = media_test::convert(fixture("gap-whole.ts"), kTags);
  for (const int concurrent : {1, 3}) {
    SCOPED_TRACE(concurrent);
    SegmentServer server({segments[0], "404", segments[2], segments[3]});
    const M4aDownloadOutcome outcome = download(server, concurrent);
    ASSERT_EQ(outcome.download.end, DownloadEnd::saved) << outcome.download.save_error;
    EXPECT_EQ(outcome.download.failed, 1);
    EXPECT_FALSE(outcome.kept_as_ts);
    EXPECT_EQ(outcome.conversion.outcome, media::Outcome::converted_with_damage);
    EXPECT_EQ(outcome.conversion.frames, whole.result.frames) << "the missing segment's time is kept";
    EXPECT_TRUE(read_file(directory_ / "out.m4a") == expected.file) << "not the bytes of the stream without it";
    EXPECT_EQ(files(), std::vector<std::string>{"out.m4a"});
  }
}

TEST_F(M4aDownload, AudioThatChangesFormatIsSavedWholeAsTs) {
  const std::string stereo = fixture("stereo-44100.ts"), mono = fixture("mono-22050.ts");
  for (const int concurrent : {1, 2}) {
    SCOPED_TRACE(concurrent);
    SegmentServer server({stereo, mono});
    const M4aDownloadOutcome outcome = download(server, concurrent);
    ASSERT_EQ(outcome.download.end, DownloadEnd::saved) << outcome.download.save_error;
    EXPECT_EQ(outcome.download.failed, 0);
    EXPECT_TRUE(outcome.kept_as_ts);
    EXPECT_EQ(outcome.conversion.outcome, media::Outcome::format_changed);
    EXPECT_TRUE(read_file(directory_ / "out.ts") == stereo + mono) << "the sound as it came";
    EXPECT_EQ(files(), std::vector<std::string>{"out.ts"});
    std::filesystem::remove(directory_ / "out.ts");
  }
}

// The .ts kept on a format change is fetched again once the change is known: what that
// second fetch brings is what is saved and told, a segment it lacks counted as failed, and
// nothing saved when none came.
TEST_F(M4aDownload, TheTsKeptOnAFormatChangeIsWhatTheSecondFetchBrought) {
  const std::string stereo = fixture("stereo-44100.ts"), mono = fixture("mono-22050.ts");
  const struct {
    std::string name;
    std::vector<std::string> later;
    DownloadEnd end;
    int failed;
    std::vector<std::string> files;
    std::string ts;
  } cases[] = {
      {"the second segment lost", {stereo, "404"}, DownloadEnd::saved, 1, {"out.ts"}, stereo},
      {"every segment lost", {"404", "404"}, DownloadEnd::nothing_fetched, 2, {}, ""},
  };
  for (const auto& c : cases) {
    for (const int concurrent : {1, 2}) {
      SCOPED_TRACE(c.name + ", " + std::to_string(concurrent) + " at once");
      SegmentServer server({stereo, mono}, c.later);
      const M4aDownloadOutcome outcome = download(server, concurrent);
      EXPECT_EQ(outcome.download.end, c.end) << outcome.download.save_error;
      EXPECT_EQ(outcome.download.failed, c.failed);
      EXPECT_TRUE(outcome.kept_as_ts);
      EXPECT_EQ(outcome.conversion.outcome, media::Outcome::format_changed);
      EXPECT_EQ(files(), c.files);
      EXPECT_TRUE(read_file(directory_ / "out.ts") == c.ts);
      std::filesystem::remove(directory_ / "out.ts");
    }
  }
}

}  // namespace
