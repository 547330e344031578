// A scripted internet layer for tests: it plays back a script (a failing open, a body,
// a raw header block) and records every call with its arguments. It serves one
// exchange at a time; inet_fake_script starts the next one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "web/inet.hpp"

struct InetScript {
  enum class Fail { none, open, connect, request };
  Fail fail = Fail::none;                  // that open returns no handle
  std::string body;                        // what the reads deliver
  std::optional<std::string> raw_headers;  // absent: the header query fails, writes nothing
  uint32_t max_read = 0;                   // not 0: a read delivers at most this many bytes
  bool send_fails = false;                 // the send returns false
  SendError send_error = SendError::none;  // what inet_send_error reports after a send
  bool body_cut = false;                   // the read after the body fails, not ends it
};

// What the layer saw. A pointer argument that came as null is recorded as nullopt.
struct InetRecord {
  std::vector<std::string> calls;  // "open", "connect internet", "send request", ...

  std::optional<std::string> agent;
  uint32_t access = 0;
  std::optional<std::string> proxy_list;
  std::optional<std::string> proxy_bypass;
  uint32_t open_flags = 0;

  std::optional<std::string> host;
  uint16_t port = 0;
  std::optional<std::string> user;
  std::optional<std::string> password;
  uint32_t service = 0;
  uint32_t connect_flags = 0;
  uintptr_t connect_context = 0;

  std::optional<std::string> verb;
  std::optional<std::string> path;
  std::optional<std::string> version;
  std::optional<std::string> referrer;
  bool accept_types_null = false;
  uint32_t flags = 0;
  uintptr_t request_context = 0;

  std::string sent_headers;              // headers_length bytes of the header text
  std::optional<std::string> sent_body;  // nullopt when the body pointer was null
  std::vector<uint32_t> read_sizes;      // the size asked for by each read
  uint32_t query_level = 0;  // of the last query
  uint32_t query_buffer_length = 0;  // the length the caller offered
  bool query_index_null = false;
  std::vector<std::string> closed;  // "request", "connection", "internet" in closing order
};

// Starts a new exchange: forgets the record and plays `script`.
void inet_fake_script(const InetScript& script);
const InetRecord& inet_fake_record();
