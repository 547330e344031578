// The internet layer on Windows: WinINet's ANSI entry points, passed through as they are.
// WinINet's own handles are the layer's handles; web_request closes every one it opens.
#include <windows.h>
#include <wininet.h>

#include "web/inet.hpp"

namespace {

// Handles cross the layer boundary by reinterpret_cast in both directions, so a layer handle is
// WinINet's handle itself, and a null HINTERNET comes back as a null handle.
HINTERNET native(InetHandle handle) { return reinterpret_cast<HINTERNET>(handle); }
InetHandle ours(HINTERNET handle) { return reinterpret_cast<InetHandle>(handle); }

}  // namespace

InetHandle inet_open(const char* agent, uint32_t access_type, const char* proxy,
                     const char* proxy_bypass, uint32_t flags) {
  // access_type and flags pass through unchanged, so callers give WinINet's own values, the ones
  // inet_flags.hpp repeats under the same names.
  return ours(InternetOpenA(agent, access_type, proxy, proxy_bypass, flags));
}

InetHandle inet_connect(InetHandle internet, const char* host, uint16_t port,
                        const char* user, const char* password, uint32_t service,
                        uint32_t flags, uintptr_t context) {
  return ours(InternetConnectA(native(internet), host, port, user, password, service, flags,
                               context));
}

InetHandle inet_open_request(InetHandle connection, const char* verb, const char* object_path,
                             const char* version, const char* referrer,
                             const char** accept_types, uint32_t flags, uintptr_t context) {
  return ours(HttpOpenRequestA(native(connection), verb, object_path, version, referrer,
                               accept_types, flags, context));
}

bool inet_send_request(InetHandle request, const char* headers, uint32_t headers_length,
                       const void* optional, uint32_t optional_length) {
  // HttpSendRequestA takes the body as a non-const pointer; the cast only matches that signature.
  return HttpSendRequestA(native(request), headers, headers_length,
                          const_cast<void*>(optional), optional_length);
}

bool inet_read_file(InetHandle request, void* buffer, uint32_t bytes_to_read,
                    uint32_t* bytes_read) {
  // count starts at 0, and bytes_read is set to 0 on failure, so a caller never reads a stale
  // count after a failed read.
  DWORD count = 0;
  const bool ok = InternetReadFile(native(request), buffer, bytes_to_read, &count);
  *bytes_read = ok ? count : 0;
  return ok;
}

bool inet_query_info(InetHandle request, uint32_t info_level, void* buffer,
                     uint32_t* buffer_length, uint32_t* index) {
  // length is in and out: the buffer's size going in, and the size WinINet reports coming back. It
  // is copied back even when the call fails, so a caller can size a new buffer from it.
  DWORD length = *buffer_length;
  // A null index stays null for WinINet; position is only a DWORD-sized copy of the caller's
  // index.
  DWORD position = index ? *index : 0;
  const bool ok =
      HttpQueryInfoA(native(request), info_level, buffer, &length, index ? &position : nullptr);
  *buffer_length = length;
  if (index) *index = position;
  return ok;
}

bool inet_close_handle(InetHandle handle) { return InternetCloseHandle(native(handle)); }
