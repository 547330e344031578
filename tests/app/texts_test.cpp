// Every fixed text of the program is the code page 936 form of its readable text.
#include <gtest/gtest.h>

#include "app/core/texts.hpp"
#include "app/gui/main_window_layout.hpp"
#include "text/codepage.hpp"

namespace {

// Each fixed text is checked against its readable UTF-8 form converted to code page 936, so the
// table stays readable while the program keeps the converted bytes.
TEST(Texts, AreCodePage936OfTheirReadableForm) {
  const struct {
    const char* bytes;
    const char* utf8;
  } cases[] = {
      {texts::kCaption, "Tavro音乐下载 1.0 本软件由Quenrid编写"},
      {texts::kCodePrompt, "请输入编码："},
      {texts::kGetLinksButton, "获取载链接"},
      {texts::kDownloadButton, "下载"},
      {texts::kLinksDone, "下载链接获取完成！！"},
      {texts::kNoLinks, "未获取到下载链接！！"},
      {texts::kDownloading, "正在下载........，请稍后！！"},
      {texts::kNoticeCaption, "温馨提示！！！"},
      {texts::kDownloadDone, "下载完成！！！"},
      {texts::kDoneButFailedBefore, "下载完成，但有"},
      {texts::kDoneButFailedAfter, "个片段下载失败！！！"},
      {texts::kDownloadFailed, "下载失败，未保存文件！！！"},
      {texts::kSaveFailed, "保存文件失败！！！"},
      {texts::kTitleLeft, "title: \""},
      {texts::kTitleRight, "（来自@TavroAPP"},
      {texts::kSourceLeft, "source\":\""},
      {texts::kSourceRight, "\""},
  };
  for (const auto& c : cases) {
    // Failures are named by the readable text rather than by the raw bytes.
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Text(c.bytes), utf8_to_gbk(c.utf8));
  }
}

// The window caption must convert from the same readable text as texts::kCaption, and exactly
// three controls start with a caption.
TEST(Texts, MainWindowStartsWithItsCaptionsAndEmptyBoxes) {
  EXPECT_EQ(Text(kMainWindowCaption), utf8_to_gbk("Tavro音乐下载 1.0 本软件由Quenrid编写"));
  for (const ControlLayout& layout : kMainWindowControls) {
    const bool captioned = layout.control == Control::code_prompt || layout.control == Control::get_links_button ||
                           layout.control == Control::download_button;
    // Captioned controls need non-empty initial text and every other control empty text, so a
    // caption added to or lost from any control fails here.
    EXPECT_EQ(Text(layout.initial_text).empty(), !captioned);
  }
}

}  // namespace
