/*
 * Replaces the internet layer's functions for tests. Each call notes its operation and the kind of
 * handle it was given, records its arguments, and answers from the current script. Handles are
 * three static objects named by kind, so the same pointers come back on every open. The scripted
 * body is read through one global offset that only inet_fake_script resets, so each read continues
 * where the last one stopped, whatever handle it names.
 */
#include "tests/web/inet_fake.hpp"

#include <algorithm>
#include <cstring>

#include "web/inet.hpp"
#include "web/inet_flags.hpp"

// Carries only a kind name, used in the call notes and the closing order.
struct InetObject {
  const char* kind;
};

namespace {

InetObject g_internet{"internet"};
InetObject g_connection{"connection"};
InetObject g_request{"request"};
InetScript g_script;
InetRecord g_record;
std::size_t g_body_offset = 0;

// Turns a null argument into nullopt, keeping an absent argument apart from empty text.
std::optional<std::string> copy(const char* text) {
  if (text == nullptr) return std::nullopt;
  return std::string(text);
}

// A null handle is noted as "null", so calls made after a failed open still show in the record.
void note(const char* operation, InetHandle handle) {
  g_record.calls.push_back(std::string(operation) + " " + (handle ? handle->kind : "null"));
}

}  // namespace

void inet_fake_script(const InetScript& script) {
  g_script = script;
  g_record = InetRecord{};
  g_body_offset = 0;
}

const InetRecord& inet_fake_record() { return g_record; }

InetHandle inet_open(const char* agent, uint32_t access_type, const char* proxy,
                     const char* proxy_bypass, uint32_t flags) {
  g_record.calls.push_back("open");
  g_record.agent = copy(agent);
  g_record.access = access_type;
  g_record.proxy_list = copy(proxy);
  g_record.proxy_bypass = copy(proxy_bypass);
  g_record.open_flags = flags;
  return g_script.fail == InetScript::Fail::open ? nullptr : &g_internet;
}

InetHandle inet_connect(InetHandle internet, const char* host, uint16_t port, const char* user,
                        const char* password, uint32_t service, uint32_t flags, uintptr_t context) {
  note("connect", internet);
  g_record.host = copy(host);
  g_record.port = port;
  g_record.user = copy(user);
  g_record.password = copy(password);
  g_record.service = service;
  g_record.connect_flags = flags;
  g_record.connect_context = context;
  return g_script.fail == InetScript::Fail::connect ? nullptr : &g_connection;
}

InetHandle inet_open_request(InetHandle connection, const char* verb, const char* object_path,
                             const char* version, const char* referrer, const char** accept_types,
                             uint32_t flags, uintptr_t context) {
  note("open_request", connection);
  g_record.verb = copy(verb);
  g_record.path = copy(object_path);
  g_record.version = copy(version);
  g_record.referrer = copy(referrer);
  g_record.accept_types_null = accept_types == nullptr;
  g_record.flags = flags;
  g_record.request_context = context;
  return g_script.fail == InetScript::Fail::request ? nullptr : &g_request;
}

bool inet_send_request(InetHandle request, const char* headers, uint32_t headers_length,
                       const void* optional, uint32_t optional_length) {
  note("send", request);
  // Takes exactly headers_length bytes, so any text past that length is not recorded; a null
  // pointer records empty text.
  g_record.sent_headers.assign(headers ? headers : "", headers ? headers_length : 0);
  // A non-null body of length 0 is recorded as an empty string, not as nullopt.
  if (optional == nullptr) {
    g_record.sent_body.reset();
  } else {
    g_record.sent_body.emplace(static_cast<const char*>(optional), optional_length);
  }
  return !g_script.send_fails;
}

bool inet_read_file(InetHandle request, void* buffer, uint32_t bytes_to_read,
                    uint32_t* bytes_read) {
  note("read", request);
  g_record.read_sizes.push_back(bytes_to_read);
  // Bounded by what remains: a 10-byte body at offset 8, asked for 4 bytes, gives 2.
  std::size_t count = std::min<std::size_t>(bytes_to_read, g_script.body.size() - g_body_offset);
  if (g_script.max_read != 0) count = std::min<std::size_t>(count, g_script.max_read);
  std::memcpy(buffer, g_script.body.data() + g_body_offset, count);
  g_body_offset += count;
  *bytes_read = static_cast<uint32_t>(count);
  // At the end of the body a read returns true with zero bytes, unless body_cut makes it fail.
  return count > 0 || !g_script.body_cut;
}

bool inet_query_info(InetHandle request, uint32_t info_level, void* buffer, uint32_t* buffer_length,
                     uint32_t* index) {
  note("query", request);
  g_record.query_level = info_level;
  g_record.query_buffer_length = *buffer_length;
  g_record.query_index_null = index == nullptr;
  // With no block scripted, the query fails without touching the buffer or its length.
  if (!g_script.raw_headers) return false;
  const std::string& block = *g_script.raw_headers;
  // Only the combined status-code-as-number level takes this path; for example, "HTTP/1.1 204 No
  // Content" yields 204.
  if (info_level == (HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER)) {
    // The code of the status line "HTTP/x.y NNN"; 0 when the block has none.
    const uint32_t status = block.size() >= 12 ? std::stoul("0" + block.substr(9, 3)) : 0;
    std::memcpy(buffer, &status, sizeof status);
    *buffer_length = sizeof status;
    return true;
  }
  // There must be room for the block and its NUL: a 50-byte block in a 50-byte buffer fails and
  // asks for 51.
  if (block.size() + 1 > *buffer_length) {
    *buffer_length = static_cast<uint32_t>(block.size() + 1);
    return false;
  }
  // Copies the NUL too, but the reported length leaves it out.
  std::memcpy(buffer, block.c_str(), block.size() + 1);
  *buffer_length = static_cast<uint32_t>(block.size());
  return true;
}

SendError inet_send_error() { return g_script.send_error; }

bool inet_close_handle(InetHandle handle) {
  note("close", handle);
  // Closing null records no stage and reports failure.
  if (handle != nullptr) g_record.closed.emplace_back(handle->kind);
  return handle != nullptr;
}
