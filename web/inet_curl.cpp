// The internet layer over libcurl, behaving as a program written against the platform's
// internet calls sees them: the open and connect calls only record their arguments, the
// send runs the exchange until the body begins, reads stream the body, and the header
// query answers with the final response's raw header block or status code. The rules the
// Windows layer keeps come from the same place (inet_rules): the request target of
// request_target, redirects followed hop by hop (at most kMaxRedirects, under the flag
// word's scheme rules), answers without a status line refused, the low-speed limit and the
// content-coding rule of transfer_rules; and here as there, a body that did not end
// cleanly fails.
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "web/ascii.hpp"
#include "web/header_block.hpp"
#include "web/http_answer.hpp"
#include "web/inet.hpp"
#include "web/inet_object.hpp"
#include "web/inet_curl_transfer.hpp"
#include "web/inet_flags.hpp"
#include "web/redirect.hpp"
#include "web/request_target.hpp"
#include "web/status_line.hpp"
#include "web/transfer_rules.hpp"

namespace {

constexpr uint32_t kNulTerminated = 0xFFFFFFFFu;

struct Session : InetObject {
  std::string agent;
  std::string proxy_list;  // the platform's form; empty: direct
};

struct Connection : InetObject {
  Session session;
  std::string host;
  uint16_t port = 0;
};

struct Request : InetObject {
  TransferRequest transfer_request;
  uint32_t flags = 0;
  HopAddress address;  // where the current hop goes
  std::string proxy_list;  // the session's
  bool sent = false;
  bool answered = false;  // an HTTP answer arrived
  bool failed = false;    // a redirect that could not be followed, or a coded body
  std::unique_ptr<CurlTransfer> transfer;
};

std::string without_line_breaks(std::string text) {
  std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
  return text;
}

// The proxy for `scheme` in a list of the platform's form: entries separated by blanks or
// ";", each "scheme=host[:port]" or "host[:port]" (for every scheme); port 80 when left
// out. Empty when the list names none, or names one with nothing after "=".
std::string proxy_for(std::string_view list, std::string_view scheme) {
  std::string any_scheme;
  while (!list.empty()) {
    const std::size_t end = std::min(list.find_first_of("; "), list.size());
    std::string_view entry = list.substr(0, end);
    list.remove_prefix(std::min(end + 1, list.size()));
    if (entry.empty()) continue;
    const std::size_t equals = entry.find('=');
    std::string_view server = equals == std::string_view::npos ? entry : entry.substr(equals + 1);
    if (server.substr(0, 7) == "http://") server.remove_prefix(7);
    while (!server.empty() && server.back() == '/') server.remove_suffix(1);
    std::string value(server);
    if (!value.empty() && value.find(':') == std::string::npos) value += ":80";
    if (equals == std::string_view::npos) {
      if (any_scheme.empty()) any_scheme = value;
    } else if (entry.substr(0, equals) == scheme) {
      return value;
    }
  }
  return any_scheme;
}

// The header text's lines: split at line breaks, empty lines and lines that are no
// header (no name before a ":") left out, so no line can end the header early.
std::vector<std::string> header_lines(std::string_view text) {
  std::vector<std::string> lines;
  for (const std::string_view line : split_lines(text, LineBreaks::cr_or_lf)) {
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && colon > 0) lines.emplace_back(line);
  }
  return lines;
}

bool is_host_name(std::string_view host) {
  if (host.empty()) return false;
  for (const char c : host) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_ascii_digit(c) ||
                    c == '-' || c == '.' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// "scheme://host[:port]".
std::string origin_of(const HopAddress& address) {
  std::string origin = (address.secure ? "https://" : "http://") + address.host;
  if (address.port != 0) origin += ":" + std::to_string(address.port);
  return origin;
}

TransferRequest describe(const Connection& connection, const HopAddress& address, const char* verb,
                         const char* version, const char* referrer, const char** accept_types,
                         uint32_t flags) {
  TransferRequest r;
  const std::string scheme = address.secure ? "https" : "http";
  r.origin = origin_of(address);
  r.target = request_target(address.path);
  r.verb = verb != nullptr && *verb != '\0' ? verb : "GET";
  r.http_1_0 = version != nullptr && std::string_view(version) == "HTTP/1.0";
  r.agent = without_line_breaks(connection.session.agent);
  r.proxy = proxy_for(connection.session.proxy_list, scheme);
  if (referrer != nullptr && *referrer != '\0') {
    r.header_lines.push_back("Referer: " + without_line_breaks(referrer));
  }
  if (accept_types != nullptr && *accept_types != nullptr) {
    std::string accept = "Accept: ";
    for (const char** type = accept_types; *type != nullptr; ++type) {
      accept += (type == accept_types ? "" : ", ") + without_line_breaks(*type);
    }
    r.header_lines.push_back(accept);
  }
  r.cookies = (flags & INTERNET_FLAG_NO_COOKIES) == 0;
  return r;
}

}  // namespace

InetHandle inet_open(const char* agent, uint32_t access_type, const char* proxy,
                     const char* /*proxy_bypass*/, uint32_t /*flags*/) {
  return guarded<InetHandle>(nullptr, [&]() -> InetHandle {
    auto session = std::make_unique<Session>();
    if (agent != nullptr) session->agent = agent;
    if (access_type == INTERNET_OPEN_TYPE_PROXY) {
      if (proxy == nullptr) return nullptr;
      session->proxy_list = proxy;
    }
    return session.release();
  });
}

InetHandle inet_connect(InetHandle internet, const char* host, uint16_t port, const char* /*user*/,
                        const char* /*password*/, uint32_t service, uint32_t /*flags*/,
                        uintptr_t /*context*/) {
  return guarded<InetHandle>(nullptr, [&]() -> InetHandle {
    const Session* session = as<Session>(internet);
    if (session == nullptr || host == nullptr || service != INTERNET_SERVICE_HTTP) return nullptr;
    auto connection = std::make_unique<Connection>();
    connection->session = *session;
    connection->host = host;
    connection->port = port;
    return connection.release();
  });
}

InetHandle inet_open_request(InetHandle connection, const char* verb, const char* object_path,
                             const char* version, const char* referrer, const char** accept_types,
                             uint32_t flags, uintptr_t /*context*/) {
  return guarded<InetHandle>(nullptr, [&]() -> InetHandle {
    const Connection* parent = as<Connection>(connection);
    if (parent == nullptr) return nullptr;
    auto request = std::make_unique<Request>();
    request->flags = flags;
    request->address = {(flags & INTERNET_FLAG_SECURE) != 0, parent->host, parent->port,
                        object_path != nullptr ? object_path : ""};
    request->proxy_list = parent->session.proxy_list;
    request->transfer_request =
        describe(*parent, request->address, verb, version, referrer, accept_types, flags);
    return request.release();
  });
}

namespace {

// The final header block of the current hop; nullopt before one arrived.
const std::optional<std::string>& header_block(const Request& r) {
  static const std::optional<std::string> none;
  return r.transfer ? r.transfer->header_block() : none;
}

// The code of the block's status line; 0 without a block or a status line.
int status_of(const std::optional<std::string>& block) {
  const std::optional<StatusLine> status = block ? read_status_line(*block) : std::nullopt;
  return status ? status->code : 0;
}

// Moves the request on to `next`, with the verb and body the redirect's `status` leaves.
void start_next_hop(Request& r, const HopAddress& next, int status) {
  TransferRequest& t = r.transfer_request;
  if (next.host != r.address.host || next.port != r.address.port) {
    std::erase_if(t.header_lines,
                  [](const std::string& line) { return is_first_server_line(line); });
  }
  t.verb = verb_after_redirect(t.verb, status);
  if (redirect_goes_on_as_get(status)) t.body.reset();
  r.address = next;
  t.origin = origin_of(next);
  t.target = request_target(next.path);
  t.proxy = proxy_for(r.proxy_list, next.secure ? "https" : "http");
}

thread_local SendError t_send_error = SendError::none;  // inet_send_error's

// Why a transfer that got no answer failed; none for other causes. A time-out is the
// connection's when no connection came to carry the request, else the answer's.
SendError send_error_of(const CurlTransfer& transfer) {
  switch (transfer.result()) {
    case CURLE_COULDNT_CONNECT: return SendError::refused;
    case CURLE_COULDNT_RESOLVE_HOST: return SendError::name_not_found;
    case CURLE_OPERATION_TIMEDOUT:
      return transfer.connected() ? SendError::answer_timed_out : SendError::connect_timed_out;
    default: return SendError::none;
  }
}

Sent send_once(Request& r, bool fresh_connection) {
  r.answered = false;
  if (!is_host_name(r.address.host)) {
    t_send_error = SendError::name_not_found;
    return Sent::failed;
  }
  r.transfer = std::make_unique<CurlTransfer>();
  r.transfer_request.fresh_connection = fresh_connection;
  const bool started = r.transfer->start(r.transfer_request);
  const std::optional<std::string>& block = header_block(r);
  r.answered = block && is_http_answer(*block);
  t_send_error = block ? SendError::none : send_error_of(*r.transfer);
  if (r.answered) return started ? Sent::answered : Sent::failed;
  return block || r.transfer->answer_was_not_http() ? Sent::not_http : Sent::failed;
}

// Sends the current hop; true when an HTTP answer came back. An answer that is none is
// asked for once more on a new connection.
bool send_hop(Request& r) {
  return send_with_one_retry([&] { return send_once(r, false); },
                             [&] { return send_once(r, true); });
}

// Runs the exchange, following redirects as the flag word allows, at most kMaxRedirects.
bool send(Request& r) {
  for (int redirects = 0;; ++redirects) {
    if (!send_hop(r)) return false;
    const int status = status_of(header_block(r));
    if (!follows_redirect(r.flags, status)) return true;
    const std::optional<std::string_view> location = header_value(*header_block(r), "Location");
    if (!location) return true;
    const std::optional<HopAddress> next = redirect_target(r.address, *location);
    if (redirects == kMaxRedirects || !next ||
        !scheme_change_allowed(r.flags, r.address.secure, next->secure)) {
      r.failed = true;
      return false;
    }
    start_next_hop(r, *next, status);
  }
}

}  // namespace

// A host that is no host name fails here, as a name that does not resolve would.
bool inet_send_request(InetHandle request, const char* headers, uint32_t headers_length,
                       const void* optional, uint32_t optional_length) {
  t_send_error = SendError::none;
  return guarded(false, [&] {
    Request* r = as<Request>(request);
    if (r == nullptr || r->sent) return false;
    r->sent = true;
    TransferRequest& t = r->transfer_request;
    if (headers != nullptr) {
      const std::size_t length =
          headers_length == kNulTerminated ? std::strlen(headers) : headers_length;
      for (std::string& line : header_lines({headers, length}))
        t.header_lines.push_back(std::move(line));
    }
    if (t.verb == "POST" || optional_length > 0) {
      t.body = optional != nullptr
                   ? std::string(static_cast<const char*>(optional), optional_length)
                   : std::string();
    }
    return send(*r);
  });
}

// A read fails when the body did not end cleanly: a connection cut short of the announced
// length or of the final chunk, a time-out or the low-speed limit, an answer that was no
// HTTP answer; and when body bytes come under a content coding (has_content_coding).
bool inet_read_file(InetHandle request, void* buffer, uint32_t bytes_to_read,
                    uint32_t* bytes_read) {
  if (bytes_read == nullptr) return false;
  *bytes_read = 0;
  return guarded(false, [&] {
    Request* r = as<Request>(request);
    if (r == nullptr || buffer == nullptr || !r->answered || r->failed) return false;
    *bytes_read = r->transfer->read(static_cast<char*>(buffer), bytes_to_read);
    if (*bytes_read > 0 && has_content_coding(*header_block(*r))) {
      *bytes_read = 0;
      r->failed = true;
      return false;
    }
    return *bytes_read > 0 || !r->transfer->failed();
  });
}

namespace {

bool query_raw_headers(const std::string& block, void* buffer, uint32_t* buffer_length) {
  if (block.size() + 1 > *buffer_length) {
    *buffer_length = static_cast<uint32_t>(block.size() + 1);
    return false;
  }
  std::memcpy(buffer, block.c_str(), block.size() + 1);
  *buffer_length = static_cast<uint32_t>(block.size());
  return true;
}

bool query_status_number(const std::string& block, void* buffer, uint32_t* buffer_length) {
  const uint32_t status = static_cast<uint32_t>(status_of(block));
  if (*buffer_length < sizeof status) {
    *buffer_length = sizeof status;
    return false;
  }
  std::memcpy(buffer, &status, sizeof status);
  *buffer_length = sizeof status;
  return true;
}

}  // namespace

// Answers the raw header block (22) and the status code as a number (19 with
// HTTP_QUERY_FLAG_NUMBER), both from the final answer's header block.
bool inet_query_info(InetHandle request, uint32_t info_level, void* buffer, uint32_t* buffer_length,
                     uint32_t* /*index*/) {
  return guarded(false, [&] {
    const Request* r = as<Request>(request);
    if (r == nullptr || buffer == nullptr || buffer_length == nullptr || !r->answered) return false;
    const std::string& block = *header_block(*r);
    if (info_level == HTTP_QUERY_RAW_HEADERS_CRLF)
      return query_raw_headers(block, buffer, buffer_length);
    if (info_level == (HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER))
      return query_status_number(block, buffer, buffer_length);
    return false;
  });
}

bool inet_close_handle(InetHandle handle) {
  if (handle == nullptr) return false;
  delete handle;
  return true;
}

SendError inet_send_error() { return t_send_error; }
