// A scripted exchange for tests: every exchange set up plays back one script (a failing
// set-up stage, a body, a raw header block) and records every call with its arguments.
// A request that goes on to further hops meets the same script on each of them.
// exchange_fake_script starts the next request.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "web/exchange.hpp"

struct ExchangeScript {
  enum class Fail { none, open, connect, request };
  Fail fail = Fail::none;                  // the set-up stage that fails
  std::string body;                        // what the reads deliver
  std::optional<std::string> raw_headers;  // absent: the exchange has no header block to show
  std::size_t max_read = 0;                // not 0: a read delivers at most this many bytes
  bool send_fails = false;                 // the send gets nothing back
  SendError send_error = SendError::none;  // what the exchange reports after a send
  bool body_cut = false;                   // the read after the body fails, not ends it
  std::chrono::milliseconds read_pause{0};  // how long each read waits before it delivers
};

// What the exchanges saw, the last one's request fields. The set-up stages are recorded as
// "open" (the session), "connect internet" (the connection) and "open_request connection"
// (the request), and released newest first as "close request", "close connection" and
// "close internet"; then "send request", "query request" (the header block), "read request".
struct ExchangeRecord {
  std::vector<std::string> calls;

  std::optional<std::string> agent;  // nullopt when the request had none
  uint32_t access = 0;               // 1 direct, 3 through the proxy list
  std::optional<std::string> proxy_list;
  std::optional<std::string> host;
  int port = 0;
  std::optional<std::string> verb;
  std::optional<std::string> path;
  std::optional<std::string> version;
  uint32_t flags = 0;  // the request's rules as the platform's flag word
  HopRules rules;
  ExchangeSettings settings;  // what the exchange was set up with

  std::string sent_headers;  // the header lines joined by "\r\n", as the platform takes them
  std::optional<std::string> sent_body;  // nullopt when the request had no body block
  std::vector<uint32_t> read_sizes;      // the size asked for by each read
  std::vector<std::string> closed;  // "request", "connection", "internet" in closing order
};

// Starts a new request: forgets the record, empties the program's cookie store and plays
// `script` on every exchange from here on.
void exchange_fake_script(const ExchangeScript& script);
const ExchangeRecord& exchange_fake_record();
