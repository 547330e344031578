// The portable conversion routines over a scripted platform: the size query, the buffer
// each conversion gets, and what is made of what the platform writes. Every platform
// (ICU, Kernel32) sees exactly these calls.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "text/codepage.hpp"
#include "text/codepage_platform.hpp"

namespace {

struct Call {
  unsigned code_page;
  bool null_source;
  std::u16string wide_source;  // for wide_to_multibyte
  std::string source;          // for multibyte_to_wide
  bool null_out;
  int out_size;
  std::string out_before;      // the work buffer as the conversion receives it
};

struct Script {
  int size = 0;               // what the size query answers
  std::u16string wide_out;    // what a conversion to UTF-16 writes
  std::string bytes_out;      // what a conversion to a code page writes
  std::vector<Call> calls;
};
Script script;

}  // namespace

int platform_multibyte_to_wide(unsigned code_page, const char* source, char16_t* out,
                               int out_units) {
  script.calls.push_back({code_page, source == nullptr, {}, source ? source : "",
                          out == nullptr, out_units, {}});
  if (out == nullptr) return script.size;
  script.wide_out.copy(out, std::min<std::size_t>(script.wide_out.size(), out_units));
  return script.size;
}

int platform_wide_to_multibyte(unsigned code_page, const char16_t* source, char* out,
                               int out_bytes) {
  script.calls.push_back({code_page, source == nullptr, source ? source : u"", {},
                          out == nullptr, out_bytes, out ? std::string(out, out_bytes) : ""});
  if (out == nullptr) return script.size;
  script.bytes_out.copy(out, std::min<std::size_t>(script.bytes_out.size(), out_bytes));
  return script.size;
}

namespace {

class CodePageSeam : public testing::Test {
 protected:
  void SetUp() override { script = Script(); }
};

TEST_F(CodePageSeam, MultibyteToWideAsksTheSizeThenConvertsIntoThatMany) {
  script.size = 3;
  script.wide_out = u"xy";
  const Bytes wide = multibyte_to_wide("ab");
  ASSERT_EQ(script.calls.size(), 2u);
  for (const Call& call : script.calls) {
    EXPECT_EQ(call.code_page, 65001u);  // UTF-8 when left out
    EXPECT_EQ(call.source, "ab");
  }
  EXPECT_TRUE(script.calls[0].null_out);
  EXPECT_EQ(script.calls[0].out_size, 0);
  EXPECT_FALSE(script.calls[1].null_out);
  EXPECT_EQ(script.calls[1].out_size, 3);
  EXPECT_EQ(wide.str(), std::string("x\0y\0\0\0", 6));  // 2n bytes, ends with a zero unit
}

TEST_F(CodePageSeam, CodePageGivenAsZeroIsNotTheUtf8Default) {
  script.size = 1;
  (void)multibyte_to_wide("a", 0);
  ASSERT_FALSE(script.calls.empty());
  EXPECT_EQ(script.calls[0].code_page, 0u);
}

TEST_F(CodePageSeam, WideBufferStaysZeroWhereTheConversionWritesNothing) {
  script.size = 2;
  EXPECT_EQ(multibyte_to_wide("a").str(), std::string(4, '\0'));
}

TEST_F(CodePageSeam, FailedSizeQueryGivesEmptyWithoutConverting) {
  script.size = 0;
  EXPECT_TRUE(multibyte_to_wide("a").empty());
  EXPECT_TRUE(wide_to_multibyte(Bytes(std::string("a\0\0\0", 4))).empty());
  EXPECT_EQ(script.calls.size(), 2u);  // one size query each
}

TEST_F(CodePageSeam, EmptyInputGoesAsNullPointer) {
  script.size = 0;
  (void)multibyte_to_wide("");
  (void)wide_to_multibyte(Bytes());
  ASSERT_EQ(script.calls.size(), 2u);
  EXPECT_TRUE(script.calls[0].null_source);
  EXPECT_TRUE(script.calls[1].null_source);
}

TEST_F(CodePageSeam, WideToMultibyteConvertsIntoTwiceTheSizeOfBlanks) {
  script.size = 3;
  script.bytes_out = std::string("ok\0", 3);
  const Text text = wide_to_multibyte(Bytes(std::string("o\0k\0\0\0", 6)), 936);
  ASSERT_EQ(script.calls.size(), 2u);
  EXPECT_EQ(script.calls[0].code_page, 936u);
  EXPECT_EQ(script.calls[0].wide_source, u"ok");
  EXPECT_EQ(script.calls[1].out_size, 6);
  EXPECT_EQ(script.calls[1].out_before, std::string(6, ' '));
  EXPECT_EQ(text, Text("ok"));
}

TEST_F(CodePageSeam, WideTextIsReadUpToItsFirstZeroUnitOrItsEnd) {
  struct Case {
    std::string bytes;
    std::u16string units;
  };
  const Case cases[] = {
      {std::string("a\0\0\0b\0", 6), u"a"},
      {std::string("a\0b\0", 4), u"ab"},  // no zero unit
      {std::string("a\0b", 3), u"a"},     // an odd last byte
      {std::string("\0\0", 2), u""},      // not empty: a pointer to an empty string
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    script = Script();
    (void)wide_to_multibyte(Bytes(c.bytes));
    ASSERT_FALSE(script.calls.empty());
    EXPECT_FALSE(script.calls[0].null_source);
    EXPECT_EQ(script.calls[0].wide_source, c.units);
  }
}

TEST_F(CodePageSeam, Utf8ToGbkGoesThroughUtf16) {
  script.size = 2;
  script.wide_out = u"z";
  script.bytes_out = std::string("Z\0", 2);
  EXPECT_EQ(utf8_to_gbk("in"), Text("Z"));
  ASSERT_EQ(script.calls.size(), 4u);
  EXPECT_EQ(script.calls[0].code_page, 65001u);
  EXPECT_EQ(script.calls[1].code_page, 65001u);
  EXPECT_EQ(script.calls[2].code_page, 936u);
  EXPECT_EQ(script.calls[2].wide_source, u"z");
  EXPECT_EQ(script.calls[3].code_page, 936u);
}

}  // namespace
