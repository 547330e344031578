// The web subsystem's routines as the case tables call them; web_request runs against
// the scripted exchange.
#include "tests/conformance/case_args.hpp"
#include "tests/web/exchange_fake.hpp"
#include "tests/web/url_routines.hpp"
#include "web/cookies.hpp"
#include "web/response_headers.hpp"
#include "web/web_request.hpp"

namespace {

void add_url_routines(Registry& r) {
  // level_count is optional, so leaving it out passes an empty optional instead of 0.
  add(r, "url_host", {"url", "strip_subdomains", "keep_port", "level_count"}, [](const Args& a) {
    return result(text_value(url_host(a.text("url"), a.boolean("strip_subdomains"),
                                      a.boolean("keep_port"), a.optional_integer("level_count"))));
  });
  add(r, "url_port", {"url"},
      [](const Args& a) { return result(int_value(url_port(a.text("url")))); });
  add(r, "url_path", {"url"},
      [](const Args& a) { return result(text_value(url_path(a.text("url")))); });
}

void add_cookie_routines(Registry& r) {
  // Both cookie texts are in-out. They are held in local copies, passed to merge_cookies, and
  // reported next to its result after it returns, so a case can check what the call left in each.
  add_writing(r, "merge_cookies", {"send_cookies", "returned_cookies"}, [](const Args& a) {
    Text sent = a.text("send_cookies");
    Text returned = a.text("returned_cookies");
    const Text merged = merge_cookies(sent, returned);
    return Outcome{{"result", text_value(merged)},
                   {"send_cookies", text_value(sent)},
                   {"returned_cookies", text_value(returned)}};
  });
  add(r, "cookie_name", {"cookie_item"},
      [](const Args& a) { return result(text_value(cookie_name(a.text("cookie_item")))); });
  // cookie_list is a list argument, so its items are decoded one by one like any table list.
  add(r, "cookie_list_has_name", {"cookie_list", "cookie_name_text"}, [](const Args& a) {
    return result(
        bool_value(cookie_list_has_name(a.list("cookie_list"), a.text("cookie_name_text"))));
  });
  add(r, "remove_duplicate_parts", {"text", "separator"}, [](const Args& a) {
    return result(text_value(remove_duplicate_parts(a.text("text"), a.text("separator"))));
  });
  add(r, "list_index_of", {"list", "text"}, [](const Args& a) {
    return result(int_value(list_index_of(a.list("list"), a.text("text"))));
  });
  add(r, "header_line_value", {"line"},
      [](const Args& a) { return result(text_value(header_line_value(a.text("line")))); });
}

// The `platform` argument: which open fails, the body, the raw header block.
ExchangeScript read_script(const nlohmann::json& platform) {
  ExchangeScript script;
  // A null platform yields the default script; raw() also gives null when the argument is absent.
  if (platform.is_null()) return script;
  if (!platform.is_object()) throw TableError("platform is not an object");
  for (const auto& [key, value] : platform.items()) {
    if (key == "body") {
      script.body = decode_bytes(value);
    } else if (key == "raw_headers") {
      script.raw_headers = decode_bytes(value);
    } else if (key == "fail") {
      // A non-string fail becomes the empty string and so reaches the TableError below.
      const std::string which = value.is_string() ? value.get<std::string>() : "";
      if (which == "open")
        script.fail = ExchangeScript::Fail::open;
      else if (which == "connect")
        script.fail = ExchangeScript::Fail::connect;
      else if (which == "request")
        script.fail = ExchangeScript::Fail::request;
      else
        throw TableError("platform.fail is not \"open\", \"connect\" or \"request\"");
    } else {
      // Every key is checked, so a misspelled one is a table fault instead of being ignored.
      throw TableError("unknown platform key " + key);
    }
  }
  return script;
}

// Turns what the fake exchange recorded into a nested object, so want can check, for example,
// calls.host or calls.read_sizes.
Value calls_value(const ExchangeRecord& record) {
  // Copied into long long because ints_value takes only that element type.
  std::vector<long long> read_sizes(record.read_sizes.begin(), record.read_sizes.end());
  return object_value({
      {"agent", text_value(Text(record.agent.value_or("")))},
      {"access", int_value(record.access)},
      {"proxy_list", text_value(Text(record.proxy_list.value_or("")))},
      {"host", text_value(Text(record.host.value_or("")))},
      {"port", int_value(record.port)},
      {"verb", text_value(Text(record.verb.value_or("")))},
      {"path", text_value(Text(record.path.value_or("")))},
      {"version", text_value(Text(record.version.value_or("")))},
      {"flags", int_value(record.flags)},
      {"sent_headers", text_value(Text(record.sent_headers))},
      {"sent_body", bytes_value(Bytes(record.sent_body.value_or("")))},
      {"read_sizes", ints_value(read_sizes)},
      {"closed", int_value(static_cast<long long>(record.closed.size()))},
  });
}

// The in-out and out parameters: a given one starts with its table value and is
// reported at the end; a left-out one stays a null pointer.
struct WebVariables {
  std::optional<Text> send_cookies, returned_cookies, headers, location, raw_headers;
  std::optional<Bytes> post_bytes;

  // Only given names fill a slot. texts() supplies the same name list that report uses, so what is
  // read and what is reported always match.
  explicit WebVariables(const Args& a) {
    for (auto [name, slot] : texts()) {
      if (a.has(name)) this->*slot = a.text(name);
    }
    // post_bytes is handled apart from texts() because its slot holds Bytes.
    if (a.has("post_bytes")) post_bytes = a.bytes("post_bytes");
  }

  static std::vector<std::pair<const char*, std::optional<Text> WebVariables::*>> texts() {
    return {{"send_cookies", &WebVariables::send_cookies},
            {"returned_cookies", &WebVariables::returned_cookies},
            {"headers", &WebVariables::headers},
            {"location", &WebVariables::location},
            {"raw_headers", &WebVariables::raw_headers}};
  }

  void point(WebRequestOptions& o) {
    // Each option gets the address inside its optional. This object must therefore stay in place,
    // neither copied nor moved, until web_request has returned and report has run.
    auto pointer = [](auto& slot) { return slot ? &*slot : nullptr; };
    o.send_cookies = pointer(send_cookies);
    o.returned_cookies = pointer(returned_cookies);
    o.headers = pointer(headers);
    o.location = pointer(location);
    o.raw_headers = pointer(raw_headers);
    o.post_bytes = pointer(post_bytes);
  }

  // Only the slots that were given are written to the outcome, each under its argument name.
  void report(Outcome& outcome) const {
    for (auto [name, slot] : texts()) {
      if (this->*slot) outcome[name] = text_value(*(this->*slot));
    }
    if (post_bytes) outcome["post_bytes"] = bytes_value(*post_bytes);
  }
};

// The table's method number: 0 GET without body, 1 POST, any other GET with the body.
RequestMethod method_of(int number) {
  // Example: 2 and -1 both give get_with_body.
  if (number == 0) return RequestMethod::get;
  return number == 1 ? RequestMethod::post : RequestMethod::get_with_body;
}

Outcome run_web_request(const Args& a) {
  // The script is installed before web_request runs, and the record is read only after it returns.
  exchange_fake_script(read_script(a.raw("platform")));
  const Text url = a.text("url");
  WebRequestOptions options;
  // An absent method reads as 0, so a case without it is a GET without body.
  const int method = a.integer("method");
  options.method = method_of(method);
  options.post_text = a.text("post_text");
  options.no_redirect = a.boolean("no_redirect");
  // proxy is set only when given, so an absent proxy stays distinct from an empty one.
  if (a.has("proxy")) options.proxy = a.text("proxy");
  WebVariables variables(a);
  variables.point(options);

  const Bytes body = web_request(url, options);

  // The inputs are echoed as well; since want checks only the keys it names, a case may leave them
  // out.
  Outcome outcome{{"result", bytes_value(body)},
                  {"url", text_value(url)},
                  {"method", int_value(method)},
                  {"post_text", text_value(options.post_text)},
                  {"no_redirect", bool_value(options.no_redirect)},
                  {"calls", calls_value(exchange_fake_record())}};
  if (options.proxy) outcome["proxy"] = text_value(*options.proxy);
  variables.report(outcome);
  return outcome;
}

}  // namespace

void register_web_routines(Registry& registry) {
  add_url_routines(registry);
  add_cookie_routines(registry);
  // Registered with add_writing, so the want of every web_request case is an object of named keys,
  // with the body under result.
  add_writing(registry, "web_request",
              {"url", "method", "post_text", "send_cookies", "returned_cookies", "headers",
               "location", "no_redirect", "post_bytes", "proxy", "raw_headers", "platform"},
              run_web_request);
}
