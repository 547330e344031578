// Reading the arguments of a case, and the registry of routines the tables can call.
// A subsystem adds its routines in its own routines_<name>.cpp with a function
// register_<name>_routines(Registry&), called from runner.cpp.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/conformance/outcome.hpp"
#include "text/text.hpp"

// A fault of the table itself, not of the routine: the runner reports it and exits 2.
struct TableError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The bytes of a Text or Bytes written in a table: a string whose characters U+0000 to
// U+00FF are one byte each, {"hex": "B041"}, or {"utf8": "..."}.
std::string decode_bytes(const nlohmann::json& value);

// The `args` of one case. A key that is present is given, even with a zero value; the
// getters give the zero value for an absent key and throw TableError on a wrong type.
class Args {
 public:
  explicit Args(const nlohmann::json& args) : args_(args) {}

  bool has(const std::string& key) const { return args_.contains(key); }
  Text text(const std::string& key) const;  // cut at a zero byte, as every Text is
  Bytes bytes(const std::string& key) const;
  int integer(const std::string& key) const;  // a 32-bit integer
  std::optional<int> optional_integer(const std::string& key) const;  // empty when absent
  bool boolean(const std::string& key) const;
  TextList list(const std::string& key) const;
  // The raw JSON of an argument with a shape of its own; null when absent.
  const nlohmann::json& raw(const std::string& key) const;

 private:
  const nlohmann::json& args_;
};

// One routine as the tables call it.
struct Handler {
  std::vector<std::string> params;  // the argument names it knows; any other is an error
  bool want_is_object = false;      // true when it writes by-reference arguments
  std::function<Outcome(const Args&)> run;
};

using Registry = std::map<std::string, Handler>;

// Registering a routine under its name: `add` for one that returns its result, `add_writing`
// for one that also writes by-reference arguments.
using Run = std::function<Outcome(const Args&)>;

inline void add(Registry& registry, const std::string& fn, std::vector<std::string> params,
                Run run) {
  registry[fn] = Handler{std::move(params), false, std::move(run)};
}

inline void add_writing(Registry& registry, const std::string& fn,
                        std::vector<std::string> params, Run run) {
  registry[fn] = Handler{std::move(params), true, std::move(run)};
}
