// 按钮1 against the sample service over HTTP: the title, the list and the status text.
#include <string>
#include <utility>
#include <vector>

#include "app/core/texts.hpp"
#include "tests/app/handler_fixture.hpp"
#include "tests/support/request_lines.hpp"
#include "tests/web/exchange_settings_testing.hpp"

namespace {

using LinkResolution = HandlerTest;

// The text 编辑框1 shows for these addresses: one per line, each ended by "\r\n".
Text lines(const std::vector<std::string>& addresses) {
  std::string text;
  for (const std::string& address : addresses) text += address + "\r\n";
  return Text(text);
}

std::vector<std::string> segments(const std::string& code, std::vector<int> indexes,
                                  const std::string& extension = ".ts") {
  std::vector<std::string> addresses;
  for (int index : indexes) {
    addresses.push_back(test_service::base_url() + "/hls/" + code + "/" + std::to_string(index) +
                        extension);
  }
  return addresses;
}

Text title() {
  std::lock_guard lock(g_sound_title_lock);
  return g_sound_title;
}

TEST_F(LinkResolution, RealSoundGivesTitleAndEverySegment) {
  set_control_text(Control::code_box, gbk("1001"));
  const std::size_t before = fake_window::calls().size();
  fake_window::click(Control::get_links_button);
  const auto calls = fake_window::calls();

  EXPECT_EQ(title(), gbk("運河東岸的雨夜錦書"));
  EXPECT_EQ(get_control_text(Control::segment_list), lines(segments("1001", {0, 1, 2, 3, 4, 5})));
  EXPECT_EQ(get_control_text(Control::status_label), Text(texts::kLinksDone));
  // 标签2 first; 编辑框1 cleared, then given the whole list at once; the status last.
  const std::vector<std::string> expected = {"set 标签2", "get 编辑框2", "set 编辑框1",
                                             "append 编辑框1", "set 标签2"};
  EXPECT_EQ(std::vector<std::string>(calls.begin() + before, calls.end()), expected);
}

TEST_F(LinkResolution, SendsThePageDetailAndPlaylistRequests) {
  resolve("1001");
  const auto requests = test_service::get().requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].target, "/sound/1001?wp");
  EXPECT_EQ(requests[1].target, "/sound/detail?ids=%5B1001%5D");
  EXPECT_EQ(requests[2].target, "/hls/1001/index.m3u8");
  for (const auto& request : requests) EXPECT_EQ(request.method, "GET");

  // The detail request's header lines in the order sent, the host aside: the caller's four,
  // then the defaults that web_request adds for the names they lack.
  std::vector<std::pair<std::string, std::string>> sent;
  for (const auto& header : requests[1].headers) {
    if (header.first != "Host") sent.push_back(header);
  }
  const std::string agent =
      "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.1; WOW64; Trident/6.0; SLCC2; "
      ".NET CLR 2.0.50727; .NET CLR 3.5.30729; .NET CLR 3.0.30729; .NET4.0C; .NET4.0E)";
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"X-Requested-With", "XMLHttpRequest"},
      {"Accept", "application/json, text/javascript, */*; q=0.01"},
      {"Referer", base() + "/sound/1001"},
      {"User-Agent", agent},
      {"Accept-Language", "zh-cn"},
      {"Content-Type", "application/x-www-form-urlencoded"},
  };
  EXPECT_EQ(sent, expected);
}

TEST_F(LinkResolution, EmptyCodeStillAsksAndCompletes) {
  resolve("");
  EXPECT_EQ(targets(), (std::vector<std::string>{"/sound/?wp", "/sound/detail?ids=%5B%5D"}));
  EXPECT_EQ(title(), Text());
  EXPECT_EQ(get_control_text(Control::segment_list), Text());
  EXPECT_EQ(get_control_text(Control::status_label), Text(texts::kNoLinks));
}

TEST_F(LinkResolution, ServiceAnswersShapeTheListAndTheStatus) {
  const struct {
    const char* code;
    const char* title;  // UTF-8
    std::vector<std::string> list;
  } cases[] = {
      {"no-title", "", segments("no-title", {0, 1, 2, 3, 4, 5})},
      {"no-source", "缺少地址的记录", {}},
      {"plain-source", "未转义的地址", segments("plain-source", {0, 1, 2, 3, 4, 5})},
      // Capital markers are found; the items carry the markers as written in the program.
      {"caps", "大写的地址", segments("caps", {0, 1, 2, 3, 4, 5})},
      // An address ends at its first ".ts": the query is left out.
      {"query", "带参数的地址", segments("query", {0, 1, 2, 3, 4, 5})},
      {"relative", "相对地址", {}},
      {"https", "加密地址", {}},
      {"twice", "重复的分段", segments("twice", {0, 1, 1, 2, 3, 4, 5})},
      {"empty", "空的播放列表", {}},
      // The key's address cut across lines to segment 0's ".ts" stands for segment 0.
      {"key-line", "带密钥行的列表", segments("key-line", {0, 1, 2, 3, 4, 5})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    resolve(c.code);
    EXPECT_EQ(title(), gbk(c.title));
    EXPECT_EQ(get_control_text(Control::segment_list), lines(c.list));
    EXPECT_EQ(get_control_text(Control::status_label),
              Text(c.list.empty() ? texts::kNoLinks : texts::kLinksDone));
  }
}

// The same table of codes and request lines the Windows build is checked against.
TEST_F(LinkResolution, OddCodesSendTheRequestLinesBothBuildsSend) {
  for (const CodeRequestLines& entry : code_request_lines()) {
    SCOPED_TRACE(entry.code_utf8);
    test_service::get().clear_requests();
    resolve(entry.code_utf8);
    std::vector<std::string> sent;
    for (const auto& request : test_service::get().requests())
      sent.push_back(request.head.substr(0, request.head.find("\r\n")));
    EXPECT_EQ(sent, entry.lines);
  }
}

// A code holding a line break would end the request line and forge header lines of the
// page and detail requests: neither is sent, and the run ends as one that found nothing.
TEST_F(LinkResolution, CodeWithLineBreaksSendsNothing) {
  for (const char* code : {"1\r\nX-Forged: 1", "1\nX-Forged: 1", "1001\r", "1\tX"}) {
    SCOPED_TRACE(code);
    test_service::get().clear_requests();
    resolve(code);
    EXPECT_TRUE(test_service::get().requests().empty());
    EXPECT_EQ(get_control_text(Control::segment_list), Text());
    EXPECT_EQ(get_control_text(Control::status_label), Text(texts::kNoLinks));
  }
}

// A page, detail record or playlist whose body did not end cleanly counts as a failed
// request: nothing of what arrived is searched. Each of these sounds has one such document;
// the others are whole.
TEST_F(LinkResolution, DocumentsThatDidNotEndCleanlyAreNotSearched) {
  set_test_timeouts(std::chrono::seconds(5), std::chrono::seconds(1));
  const struct {
    const char* code;
    const char* title;  // UTF-8
    bool listed;        // all six segments, or none
  } cases[] = {
      {"page-cut", "", true},            // cut under its Content-Length
      {"page-endless", "", true},        // past the size limit of a held body
      {"page-reset", "", true},          // reset before any status line
      {"page-silent", "", true},         // connected, then nothing until the idle time-out
      {"detail-cut", "中断的记录", false},
      {"list-cut", "中断的列表", false},
      {"list-chunk-cut", "分块中断的列表", false},  // no final chunk
      {"list-stall", "停滞的列表", false},          // the idle time-out short of its end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    resolve(c.code);
    EXPECT_EQ(title(), gbk(c.title));
    EXPECT_EQ(get_control_text(Control::segment_list),
              lines(c.listed ? segments(c.code, {0, 1, 2, 3, 4, 5}) : std::vector<std::string>{}));
    EXPECT_EQ(get_control_text(Control::status_label),
              Text(c.listed ? texts::kLinksDone : texts::kNoLinks));
  }
  reset_test_settings();
}

TEST_F(LinkResolution, SecondRunReplacesTitleAndList) {
  resolve("1001");
  resolve("no-source");
  EXPECT_EQ(title(), gbk("缺少地址的记录"));
  EXPECT_EQ(get_control_text(Control::segment_list), Text());
  EXPECT_EQ(get_control_text(Control::status_label), Text(texts::kNoLinks));
}

}  // namespace
