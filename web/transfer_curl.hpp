// One HTTP exchange over libcurl, driven step by step by its caller: start() runs it until
// the body begins (or it ends), read() hands the body out in pieces and runs it further
// only when its bounded buffer is empty. Connections are kept alive between transfers.
// Redirects are not followed here: the caller follows them with a transfer per hop.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "web/exchange.hpp"

struct TransferRequest {
  std::string origin;     // scheme://host[:port]
  std::string target;     // the request target, sent exactly as it stands
  std::string verb;       // "GET", "POST", or any other verb
  bool http_1_0 = false;  // otherwise HTTP/1.1
  std::string agent;      // sent when the header lines hold no User-Agent; may be empty
  std::string proxy;      // "host:port" of an HTTP proxy; empty: direct
  std::vector<std::string> header_lines;  // sent as given, in order
  std::optional<std::string> body;        // nullopt: none
  bool fresh_connection = false;  // on a new connection, not one kept from earlier
  std::function<bool()> abandon;  // as ExchangeRequest::abandon; empty: never
  ExchangeSettings settings;      // time-outs and trust
};

struct CurlEasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct CurlMultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct CurlSlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlMulti = std::unique_ptr<CURLM, CurlMultiDeleter>;
using CurlSlist = std::unique_ptr<curl_slist, CurlSlistDeleter>;

class CurlTransfer {
 public:
  CurlTransfer() = default;
  ~CurlTransfer();
  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;

  // Runs the exchange until the body begins or the exchange ends; false when it failed
  // (no answer, refused, untrusted peer, time-out) or could not be set up.
  bool start(const TransferRequest& request);

  // Copies at most `size` bytes of the body; 0 at its end or when the exchange failed.
  uint32_t read(char* out, uint32_t size);
  bool failed() const { return done_ && result_ != CURLE_OK; }
  // Whether the request's abandon said so (the transfer then failed).
  bool abandoned() const { return abandoned_; }
  CURLcode result() const { return result_; }
  // Whether a connection was made to carry the request (the idle time-out then applies).
  bool connected() const { return idle_armed_; }
  // Whether it failed because what came back was no HTTP answer (no status line).
  bool answer_was_not_http() const {
    return done_ && (result_ == CURLE_UNSUPPORTED_PROTOCOL || result_ == CURLE_WEIRD_SERVER_REPLY);
  }

  // The last complete response header block: status line and header lines, each ended
  // by CRLF, then an empty line. nullopt before any arrived.
  const std::optional<std::string>& header_block() const { return header_block_; }

 private:
  bool configure(const TransferRequest& request);
  template <class Ready>
  void drive(Ready ready);
  void collect_finished();
  void resume();
  bool should_abandon();
  std::size_t buffered() const { return buffer_.size() - buffer_pos_; }

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self);
  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self);
  static int on_request_start(void* self, char*, char*, int, int);
  static int on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded);
  std::size_t take_body(const char* data, std::size_t length);
  void take_header_line(std::string line);

  CurlMulti multi_;
  CurlEasy easy_;
  CurlSlist header_list_;
  std::string body_to_send_;
  std::string target_;
  bool added_ = false;
  bool done_ = false;
  bool paused_ = false;
  bool abandoned_ = false;
  std::function<bool()> abandon_;
  CURLcode result_ = CURLE_OK;
  std::string buffer_;
  std::size_t buffer_pos_ = 0;
  std::string block_;  // the header block being received
  bool block_open_ = false;
  std::optional<std::string> header_block_;

  // The idle time-out: armed once a connection carries the request, reset by every byte
  // that moves either way.
  std::chrono::milliseconds idle_limit_{0};
  bool idle_armed_ = false;
  std::chrono::steady_clock::time_point last_activity_;
  curl_off_t uploaded_ = 0;
};
