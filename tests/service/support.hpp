// What the service tests share: a gtest fixture that runs a service on a free loopback port,
// a plain httplib client with short time-outs, and the cuts a client makes in the answers.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>

#include "tests/support/patience.hpp"
#include "tools/sample-service/service.hpp"

namespace service_test {

using namespace std::chrono_literals;

class ServiceTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // A client of the service; `read_timeout` bounds every wait for bytes (by default the
  // tests' patience: only a hang reaches it).
  std::unique_ptr<httplib::Client> client(
      std::chrono::milliseconds read_timeout = test_support::kPatience) const;
  httplib::Result get(const std::string& path) const;
  // The detail request as the program sends it: X-Requested-With and the page's Referer.
  httplib::Result get_detail(const std::string& code) const;
  std::string host() const { return service_->host_port(); }

  std::unique_ptr<sample_service::Service> service_;
};

// The text between the first `left` and the first `right` after it; empty when either is
// missing (the program's cut).
std::string between(std::string_view text, std::string_view left, std::string_view right);

// The text that ends a sound's title on its page.
inline const std::string kTitleMarker = "（来自@TavroAPP";

// The title as the program cuts it out of a page: between `title: "` and the marker;
// empty when either is missing.
std::string page_title(std::string_view page);

// Every "http://" ... ".ts" run, delimiters matched in any case and written lower-case in
// the result (how the program lists segment addresses).
std::vector<std::string> listed_addresses(std::string_view playlist);

// The path and query of an "http://host/..." address.
std::string path_of(std::string_view address);

// The playlist's address lines (neither comments nor blank lines).
std::vector<std::string> playlist_lines(std::string_view playlist);

// SHA-256 over bytes fed in pieces.
class Sha256 {
public:
  Sha256();
  void update(std::string_view bytes);
  std::string hex_digest();  // 64 lower-case hex digits; ends the hashing

private:
  struct Free {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
  };
  std::unique_ptr<EVP_MD_CTX, Free> context_;
};

std::string sha256_hex(std::string_view bytes);

// `bytes` from the encoding `from` to `to` with glibc's converter, independent of the
// service's own; nullopt when they aren't valid `from` or an encoding is unknown.
std::optional<std::string> iconv_convert(const std::string& from, const std::string& to,
                                         std::string_view bytes);
std::string read_file(const std::string& path);
std::string fixture_file();  // the committed real sound

}  // namespace service_test
