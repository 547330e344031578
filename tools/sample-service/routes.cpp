/*
 * Registers the service's GET and DELETE handlers on an httplib server and answers each route from
 * the catalogue of sounds. Every answer function takes the request, the response to fill and a
 * shared RouteContext, whose log and stop signal the caller must keep alive while the server runs.
 * An unknown sound gives 404; otherwise flooding cookies are added and the body is handed to
 * send_document, serve_segment or filled in place. Request counts read from the log let a fault
 * act differently on a repeated request.
 */
#include "tools/sample-service/routes.hpp"

#include <atomic>
#include <string_view>

#include "tools/sample-service/catalogue.hpp"
#include "tools/sample-service/digest.hpp"
#include "tools/sample-service/document_faults.hpp"
#include "tools/sample-service/documents.hpp"
#include "tools/sample-service/paths.hpp"
#include "tools/sample-service/segments.hpp"

namespace sample_service {

namespace {

using httplib::Request;
using httplib::Response;

constexpr const char* kJson = "application/json; charset=utf-8";
constexpr std::size_t kFloodCookies = 50;
constexpr std::size_t kFloodCookieBytes = 3000;
constexpr std::string_view kKeyBytes = "sample-key-16-b\n";  // an AES-128 key's 16 bytes

// For a flooding sound: kFloodCookies cookies of kFloodCookieBytes each, named afresh for
// every answer, so a client's store only grows.
void add_flood_cookies(const Sound& sound, Response& response) {
  // Atomic and function-static because handlers for all sounds run on many server threads at once
  // and must never hand out the same name twice.
  static std::atomic<unsigned long long> next_name{0};
  if (!sound.cookie_flood) return;
  const std::string value(kFloodCookieBytes, 'c');
  for (std::size_t i = 0; i < kFloodCookies; ++i)
    response.set_header("Set-Cookie",
                        "flood" + std::to_string(next_name++) + "=" + value + "; Path=/");
}

// The host[:port] the request named, so that addresses point back at this server.
std::string host_of(const Request& request, const RouteContext& context) {
  const std::string host = request.get_header_value("Host");
  // A request without a Host line falls back to the address the server listens on.
  return host.empty() ? context.own_host : host;
}

void answer_page(const Request& request, Response& response, const RouteContext& context) {
  // matches[1] is the code captured by the route's pattern.
  const auto sound = find_sound(request.matches[1].str());
  if (!sound) {
    response.status = 404;
    response.set_content(missing_page(), "text/html; charset=utf-8");
    return;
  }
  add_flood_cookies(*sound, response);
  send_document(*sound, Document::page, sound_page(*sound, host_of(request, context)),
                sound_page_type(*sound), *context.stop, response);
}

// The code inside the "ids" query's brackets; empty without brackets.
std::string detail_code(const Request& request) {
  const std::string ids = request.get_param_value("ids");
  // "[1001]" gives "1001"; "[]" passes the checks and gives an empty code; "1001" without brackets
  // gives empty.
  if (ids.size() < 2 || ids.front() != '[' || ids.back() != ']') return {};
  return ids.substr(1, ids.size() - 2);
}

// The program's XHR header lines: X-Requested-With, and a Referer of the sound's page.
bool asked_like_the_page(const Request& request, const std::string& host,
                         const std::string& code) {
  // Both host and code come from the same request, so a page fetched through another Host name
  // needs a Referer with that name.
  return request.get_header_value("X-Requested-With") == "XMLHttpRequest" &&
         request.get_header_value("Referer") == "http://" + host + page_path(code);
}

void answer_detail(const Request& request, Response& response, const RouteContext& context) {
  const std::string host = host_of(request, context);
  const std::string code = detail_code(request);
  const auto sound = find_sound(code);
  // The header check comes before the lookup, so an unknown code asked without the page's header
  // lines gets 403, not 404.
  if (!asked_like_the_page(request, host, code)) {
    response.status = 403;
    response.set_content(forbidden_record(), kJson);
  } else if (!sound) {
    response.status = 404;
    response.set_content(missing_record(), kJson);
  } else {
    add_flood_cookies(*sound, response);
    send_document(*sound, Document::record, detail_record(*sound, host), kJson, *context.stop,
                  response);
  }
}

void answer_playlist(const Request& request, Response& response, const RouteContext& context) {
  const auto sound = find_sound(request.matches[1].str());
  if (!sound) {
    response.status = 404;
    return;
  }
  add_flood_cookies(*sound, response);
  // Only the cut_second fault pays for a scan of the log; per the segment contract the count
  // includes this request, so a first request sees 1, a second 2.
  const std::size_t asked = sound->document_fault == DocumentFault::cut_second
                                ? context.log->count(request.target)
                                : 1;
  send_document(*sound, Document::playlist, playlist(*sound, host_of(request, context)),
                "application/x-mpegURL", *context.stop, response, asked);
}

void answer_segment(const Request& request, Response& response, const RouteContext& context) {
  const auto address = parse_segment_path(request.path);
  const auto sound = address ? find_sound(address->code) : std::nullopt;
  // A path that doesn't parse leaves sound empty, so address is dereferenced only when it parsed.
  if (!sound || address->index >= sound->segment_count()) {
    response.status = 404;
    return;
  }
  add_flood_cookies(*sound, response);
  // Counted only where it matters: a scan of the log for each of many segments would not do.
  const std::size_t asked =
      sound->counts_requests(address->index) ? context.log->count(request.target) : 0;
  serve_segment(*sound, address->index, host_of(request, context), asked, *context.stop,
                response);
}

// The key a playlist's key line names: fixed bytes; the segments themselves are plain.
void answer_key(const Request& request, Response& response, const RouteContext&) {
  const auto sound = find_sound(request.matches[1].str());
  // A sound whose playlist names no key has no key to serve.
  if (!sound || !sound->key_line) {
    response.status = 404;
    return;
  }
  response.set_content(std::string(kKeyBytes), "application/octet-stream");
}

void answer_digest(const Request& request, Response& response, const RouteContext& context) {
  const auto sound = find_sound(request.matches[1].str());
  // The digest is read under the stop signal; a missing sound or no digest both answer 404.
  const auto digest = sound ? sound_digest(*sound, *context.stop) : std::nullopt;
  if (!digest) {
    response.status = 404;
    return;
  }
  response.set_content("{\"code\":\"" + sound->code + "\",\"bytes\":" +
                           std::to_string(digest->bytes) + ",\"sha256\":\"" + digest->sha256 +
                           "\"}",
                       kJson);
}

}  // namespace

void add_routes(httplib::Server& server, const RouteContext& context) {
  // Each handler holds its own copy of context, so the RouteContext passed in need not outlive
  // this call, but the log and stop it points to must.
  const auto with = [context](void (*answer)(const Request&, Response&, const RouteContext&)) {
    return [context, answer](const Request& request, Response& response) {
      answer(request, response, context);
    };
  };
  // The detail route comes first: "/sound/detail" would match the page's pattern too.
  server.Get("/sound/detail", with(answer_detail));
  server.Get(R"(/sound/([^/]*))", with(answer_page));
  server.Get(R"(/hls/([^/]+)/index\.m3u8)", with(answer_playlist));
  // The captures here go unused; answer_segment parses request.path itself.
  server.Get(R"(/hls/([^/]+)/(\d+)\.ts)", with(answer_segment));
  server.Get(R"(/hls/([^/]+)/key\.bin)", with(answer_key));
  server.Get(R"(/__digest/([^/]+))", with(answer_digest));
  server.Get("/__log", [log = context.log](const Request&, Response& response) {
    // The log's text holds every head in arrival order.
    response.set_content(log->text(), "text/plain; charset=utf-8");
  });
  server.Delete("/__log", [log = context.log](const Request&, Response& response) {
    log->clear();
    // 204 sends no body; only the entries in memory are forgotten.
    response.status = 204;
  });
}

}  // namespace sample_service
