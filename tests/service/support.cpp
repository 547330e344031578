/*
 * Shared helpers for the service tests. The fixture starts a sample service before each test and
 * stops it afterwards, and every request helper builds a new httplib client aimed at that
 * service's loopback port. The text helpers cut titles, segment addresses, paths and playlist
 * lines out of answers by plain substring search. Sha256 wraps an OpenSSL digest context that is
 * fed in pieces, and iconv_convert runs a whole buffer through iconv in fixed-size output chunks.
 */
#include "tests/service/support.hpp"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>
#include <type_traits>

namespace service_test {

void ServiceTest::SetUp() {
  std::string error;
  service_ = sample_service::Service::start({}, &error);
  // A fatal assertion here keeps the test body from running, while TearDown still runs with a null
  // service_.
  ASSERT_TRUE(service_) << error;
}

void ServiceTest::TearDown() {
  // service_ is null when start failed, so there is nothing to stop.
  if (service_) service_->stop();
}

std::unique_ptr<httplib::Client> ServiceTest::client(std::chrono::milliseconds read_timeout) const {
  // Each call makes a separate Client, so no connection or setting carries over from one request
  // to the next.
  auto client = std::make_unique<httplib::Client>("127.0.0.1", service_->port());
  client->set_connection_timeout(test_support::kPatience);
  client->set_read_timeout(read_timeout);
  client->set_write_timeout(test_support::kPatience);
  return client;
}

httplib::Result ServiceTest::get(const std::string& path) const {
  return client()->Get(path);
}

httplib::Result ServiceTest::get_detail(const std::string& code) const {
  // %5B and %5D are the percent-encoded brackets, so code "1001" asks for ids=%5B1001%5D, that is
  // [1001].
  return client()->Get("/sound/detail?ids=%5B" + code + "%5D",
                       {{"X-Requested-With", "XMLHttpRequest"},
                        {"Referer", "http://" + host() + "/sound/" + code}});
}

std::string between(std::string_view text, std::string_view left, std::string_view right) {
  const std::size_t start = text.find(left);
  if (start == std::string_view::npos) return {};
  // Example: between("a[b]c", "[", "]") finds start 1, from 2 and end 3, and returns "b".
  const std::size_t from = start + left.size();
  const std::size_t end = text.find(right, from);
  if (end == std::string_view::npos) return {};
  return std::string(text.substr(from, end - from));
}

std::string page_title(std::string_view page) {
  return between(page, "title: \"", kTitleMarker);
}

std::vector<std::string> listed_addresses(std::string_view playlist) {
  std::string lower(playlist);
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
  std::vector<std::string> found;
  std::size_t at = 0;
  for (;;) {
    const std::size_t start = lower.find("http://", at);
    if (start == std::string::npos) break;
    const std::size_t end = lower.find(".ts", start + 7);
    if (end == std::string::npos) break;
    found.push_back("http://" + std::string(playlist.substr(start + 7, end - start - 7)) + ".ts");
    at = end + 3;
  }
  return found;
}

std::string path_of(std::string_view address) {
  const std::size_t host = address.find("://");
  const std::size_t slash = address.find('/', host == std::string_view::npos ? 0 : host + 3);
  return slash == std::string_view::npos ? "/" : std::string(address.substr(slash));
}

std::vector<std::string> playlist_lines(std::string_view playlist) {
  std::vector<std::string> lines;
  std::istringstream in{std::string(playlist)};
  for (std::string line; std::getline(in, line);) {
    // std::getline splits only at '\n', so a line ending in "\r\n" keeps its '\r'.
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  }
  return lines;
}

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
  EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr);
}

void Sha256::update(std::string_view bytes) {
  EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size());
}

std::string Sha256::hex_digest() {
  unsigned char hash[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  EVP_DigestFinal_ex(context_.get(), hash, &size);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned k = 0; k < size; ++k) {
    // The high nibble is written first, so byte 0xa5 becomes "a5".
    hex += kDigits[hash[k] >> 4];
    hex += kDigits[hash[k] & 15];
  }
  return hex;
}

std::string sha256_hex(std::string_view bytes) {
  Sha256 hash;
  hash.update(bytes);
  return hash.hex_digest();
}

namespace {

struct IconvClose {
  void operator()(iconv_t converter) const { iconv_close(converter); }
};
using Converter = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvClose>;

}  // namespace

std::optional<std::string> iconv_convert(const std::string& from, const std::string& to,
                                         std::string_view bytes) {
  const iconv_t opened = iconv_open(to.c_str(), from.c_str());
  // iconv_open reports failure as (iconv_t)-1, not null, so this is checked before the unique_ptr
  // takes it and would close it.
  if (opened == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  const Converter converter(opened);
  // The copy gives iconv the non-const char* its input pointer must be.
  std::string in(bytes);
  char* in_ptr = in.data();
  std::size_t in_left = in.size();
  std::string out;
  bool flushing = false;  // all the input taken; ending the shift state
  for (;;) {
    char chunk[4096];
    char* out_ptr = chunk;
    std::size_t out_left = sizeof chunk;
    // Once all input is taken, a call with null input writes whatever returns a stateful encoding
    // to its initial shift state.
    const std::size_t done =
        flushing ? iconv(converter.get(), nullptr, nullptr, &out_ptr, &out_left)
                 : iconv(converter.get(), &in_ptr, &in_left, &out_ptr, &out_left);
    out.append(chunk, static_cast<std::size_t>(out_ptr - chunk));
    // E2BIG only means the chunk filled; the loop appends it and continues from the same pointers.
    // Any other error, such as an invalid or incomplete sequence, gives nullopt.
    if (done != static_cast<std::size_t>(-1)) {
      if (flushing) return out;
      flushing = true;
    } else if (errno != E2BIG) {
      return std::nullopt;
    }
  }
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that can't be opened gives an empty string, since the two iterators meet at once.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string fixture_file() {
  return read_file(SAMPLE_SERVICE_FIXTURE);
}

}  // namespace service_test
