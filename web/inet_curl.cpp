// The internet layer over libcurl, behaving as a program written against the platform's
// internet calls sees them: the open and connect calls only record their arguments, the
// send runs the exchange until the body begins, reads stream the body, and the header
// query answers with the final response's raw header block.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "web/inet.hpp"
#include "web/inet_curl_transfer.hpp"
#include "web/inet_flags.hpp"

struct InetObject {
  virtual ~InetObject() = default;
};

namespace {

// The platform's flag that lets a secure request be redirected to a plain address.
constexpr uint32_t kIgnoreRedirectToHttp = 0x00008000u;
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
  std::string host;
  bool sent = false;
  CurlTransfer transfer;
};

template <class T>
T* as(InetHandle handle) {
  return dynamic_cast<T*>(handle);
}

// Nothing leaves the layer as an exception: a failure becomes the operation's failure value.
template <class Result, class Operation>
Result guarded(Result failure, Operation operation) {
  try {
    return operation();
  } catch (...) {
    return failure;
  }
}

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
  while (!text.empty()) {
    const std::size_t end = std::min(text.find_first_of("\r\n"), text.size());
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && colon > 0) lines.emplace_back(line);
  }
  return lines;
}

bool is_host_name(std::string_view host) {
  if (host.empty()) return false;
  for (const char c : host) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '.' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// The object path as a URL path: bytes that may not stand in one are percent-encoded,
// everything else (escapes and the query included) goes as given.
std::string url_safe_path(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  if (path.empty() || path.front() != '/') out += '/';
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F || std::strchr("\"<>\\^`{|}", c) != nullptr) {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

std::string redirect_protocols(bool secure, uint32_t flags) {
  if (secure) return (flags & kIgnoreRedirectToHttp) ? "https,http" : "https";
  return (flags & INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS) ? "http,https" : "http";
}

TransferRequest describe(const Connection& connection, const char* verb, const char* path,
                         const char* version, const char* referrer, const char** accept_types,
                         uint32_t flags) {
  const bool secure = (flags & INTERNET_FLAG_SECURE) != 0;
  TransferRequest r;
  const std::string scheme = secure ? "https" : "http";
  r.url = scheme + "://" + connection.host;
  if (connection.port != 0) r.url += ":" + std::to_string(connection.port);
  r.url += url_safe_path(path != nullptr ? path : "/");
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
  r.follow_redirects = (flags & INTERNET_FLAG_NO_AUTO_REDIRECT) == 0;
  r.redirect_protocols = redirect_protocols(secure, flags);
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
    request->transfer_request =
        describe(*parent, verb, object_path, version, referrer, accept_types, flags);
    request->host = parent->host;
    return request.release();
  });
}

// A host that is no host name fails here, as a name that does not resolve would.
bool inet_send_request(InetHandle request, const char* headers, uint32_t headers_length,
                       const void* optional, uint32_t optional_length) {
  return guarded(false, [&] {
    Request* r = as<Request>(request);
    if (r == nullptr || r->sent) return false;
    r->sent = true;
    if (!is_host_name(r->host)) return false;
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
    return r->transfer.start(t);
  });
}

bool inet_read_file(InetHandle request, void* buffer, uint32_t bytes_to_read,
                    uint32_t* bytes_read) {
  if (bytes_read == nullptr) return false;
  *bytes_read = 0;
  return guarded(false, [&] {
    Request* r = as<Request>(request);
    if (r == nullptr || buffer == nullptr) return false;
    *bytes_read = r->transfer.read(static_cast<char*>(buffer), bytes_to_read);
    return *bytes_read > 0 || !r->transfer.failed();
  });
}

bool inet_query_info(InetHandle request, uint32_t info_level, void* buffer, uint32_t* buffer_length,
                     uint32_t* /*index*/) {
  return guarded(false, [&] {
    const Request* r = as<Request>(request);
    if (r == nullptr || info_level != HTTP_QUERY_RAW_HEADERS_CRLF || buffer == nullptr ||
        buffer_length == nullptr || !r->transfer.header_block()) {
      return false;
    }
    const std::string& block = *r->transfer.header_block();
    if (block.size() + 1 > *buffer_length) {
      *buffer_length = static_cast<uint32_t>(block.size() + 1);
      return false;
    }
    std::memcpy(buffer, block.c_str(), block.size() + 1);
    *buffer_length = static_cast<uint32_t>(block.size());
    return true;
  });
}

bool inet_close_handle(InetHandle handle) {
  if (handle == nullptr) return false;
  delete handle;
  return true;
}
