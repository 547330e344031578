// The internet layer under web_request: seven operations shaped as the platform's
// ANSI internet calls are (open, connect, open request, send, read, query, close).
// One implementation per platform (inet_wininet.cpp, inet_curl.cpp); tests link a
// scripted fake in their place. A null handle means the operation failed.
#pragma once

#include <cstdint>

struct InetObject;
using InetHandle = InetObject*;

// access_type 1: direct (proxy and bypass null); 3: through the proxy list `proxy`.
InetHandle inet_open(const char* agent, uint32_t access_type, const char* proxy,
                     const char* proxy_bypass, uint32_t flags);

InetHandle inet_connect(InetHandle internet, const char* host, uint16_t port,
                        const char* user, const char* password, uint32_t service,
                        uint32_t flags, uintptr_t context);

InetHandle inet_open_request(InetHandle connection, const char* verb, const char* object_path,
                             const char* version, const char* referrer,
                             const char** accept_types, uint32_t flags, uintptr_t context);

// Sends the header text (headers_length bytes) and the optional body.
bool inet_send_request(InetHandle request, const char* headers, uint32_t headers_length,
                       const void* optional, uint32_t optional_length);

// Delivers at most bytes_to_read bytes of the body; *bytes_read is 0 at its end or on failure.
// False when the body did not end cleanly: a failed or timed-out read, a body short of its
// Content-Length or (where the layer can tell) of its final chunk, no HTTP answer at all.
bool inet_read_file(InetHandle request, void* buffer, uint32_t bytes_to_read,
                    uint32_t* bytes_read);

// info_level 22 (raw headers, CRLF): writes the NUL-terminated header block into buffer.
// When it does not fit in *buffer_length bytes the query fails and the buffer is unchanged.
// info_level 19 | HTTP_QUERY_FLAG_NUMBER (status code): writes the code as a uint32_t.
// Both fail when no HTTP answer arrived.
bool inet_query_info(InetHandle request, uint32_t info_level, void* buffer,
                     uint32_t* buffer_length, uint32_t* index);

bool inet_close_handle(InetHandle handle);

// Why this thread's last inet_send_request got no HTTP answer, when the layer can tell.
enum class SendError {
  none,               // an answer came, or the layer can't tell why none did
  refused,            // the connection was refused
  name_not_found,     // the host name did not resolve
  connect_timed_out,  // the connection was not made in time
  answer_timed_out,   // connected and sent, but nothing came within the idle time-out
};
SendError inet_send_error();
