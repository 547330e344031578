/*
 * Builds the sound's HTML page from a head and a body that holds the share script. The title is
 * HTML-escaped in tags and attributes but inserted raw inside the script's quoted string. The page
 * is assembled in UTF-8 and, for the GBK kind, converted as a whole at the end. sound_page_type
 * must then agree with the meta charset.
 */
#include "tools/sample-service/documents.hpp"
#include "tools/sample-service/gbk.hpp"
#include "tools/sample-service/paths.hpp"

namespace sample_service {

namespace {

// Escapes only these four characters; single quotes pass through, which is enough because every
// attribute written here is double-quoted.
std::string html_escape(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// `charset` only goes into the meta tag; sound_page converts the bytes afterwards.
std::string head(const Sound& sound, const std::string& charset) {
  const std::string shown = html_escape(sound.title);
  return "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n"
         "<meta charset=\"" + charset + "\">\n"
         "<title>" + shown + " - TavroAPP 声音分享</title>\n"
         "<meta name=\"description\" content=\"" + shown + "，TavroAPP 上的声音。\">\n"
         "<meta property=\"og:title\" content=\"" + shown + "\">\n"
         "<link rel=\"stylesheet\" href=\"/static/css/sound.css\">\n"
         "<script src=\"/static/js/player.js\"></script>\n"
         "</head>\n";
}

// The share script holds the one `title: "` of the page; the related list after it quotes
// other titles in JSON form, which the program's marker doesn't match.
std::string share_script(const Sound& sound, const std::string& host) {
  // With no_marker, the title line ends right after the title.
  const std::string marker = sound.page == PageKind::no_marker ? "" : "（来自@TavroAPP）";
  // desc is single-quoted, so the double quotes inside it need no escaping.
  return "<script type=\"text/javascript\">\n"
         "  var shareConfig = {\n"
         "    id: \"" + sound.code + "\",\n"
         "    title: \"" + sound.title + marker + "\",\n"
         "    link: \"http://" + host + page_path(sound.code) + "\",\n"
         "    desc: '分享自 TavroAPP，\"好声音\"',\n"
         "  };\n"
         "  var related = [{\"id\":\"1002\",\"title\":\"夜航船\"},"
         "{\"id\":\"1003\",\"title\":\"\\u6674\\u5929\"}];\n"
         "</script>\n";
}

// The visible heading uses the escaped title; the quote and the related list are fixed text, the
// same for every sound.
std::string body(const Sound& sound, const std::string& host) {
  return "<body>\n"
         "<div class=\"nav\"><a href=\"/\">首页</a> &gt; <a href=\"/sound/\">声音</a></div>\n"
         "<h1 class=\"sound-title\">" + html_escape(sound.title) + "</h1>\n"
         "<blockquote>“听，雨落在河面上。” —— 主播留言</blockquote>\n" +
         share_script(sound, host) +
         "<ul class=\"related\"><li>夜航船</li><li>晴天</li></ul>\n"
         "</body>\n</html>\n";
}

}  // namespace

std::string sound_page(const Sound& sound, const std::string& host) {
  // Converted once, after assembly; if the conversion fails, utf8_to_gbk returns empty and the
  // page body is empty.
  if (sound.page == PageKind::gbk) return utf8_to_gbk(head(sound, "gbk") + body(sound, host));
  return head(sound, "utf-8") + body(sound, host);
}

// Must follow the same branch as sound_page: gbk pages get charset=gbk, every other kind utf-8.
std::string sound_page_type(const Sound& sound) {
  return sound.page == PageKind::gbk ? "text/html; charset=gbk" : "text/html; charset=utf-8";
}

// Fixed UTF-8 text that depends on no sound.
std::string missing_page() {
  return "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<title>声音不存在 - TavroAPP</title>\n</head>\n"
         "<body>\n<p>你要找的声音不存在或已被删除。</p>\n</body>\n</html>\n";
}

}  // namespace sample_service
