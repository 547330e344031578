// What a routine gave in one case, typed so that the runner knows how to read `want`:
// its result under "result" and the final value of each by-reference argument under
// that argument's name.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "text/text.hpp"

struct Value;
using Outcome = std::map<std::string, Value>;

struct Value {
  enum class Kind { bytes, integer, boolean, sign, list, integers, object };
  Kind kind = Kind::bytes;
  std::string bytes;                     // bytes (Text or Bytes)
  long long number = 0;                  // integer, boolean, sign
  std::vector<std::string> items;        // list (TextList)
  std::vector<long long> numbers;        // integers
  std::shared_ptr<const Outcome> fields; // object: checked key by key, like `want` itself
};

Value text_value(const Text& text);
Value bytes_value(const Bytes& bytes);
Value int_value(long long number);
Value bool_value(bool flag);
Value sign_value(int order);  // checked by its sign: `want` is -1, 0 or 1
Value list_value(const TextList& list);
Value ints_value(std::vector<long long> numbers);
Value object_value(Outcome fields);

// An outcome holding only a result.
inline Outcome result(Value value) { return {{"result", std::move(value)}}; }

// One line per difference between `want` and the outcome, naming the key, the wanted
// and the actual value; none when they agree. With `want_is_object`, only the keys that
// `want` holds are checked; otherwise `want` is the result itself. A `want` that can't
// be read, or that names a key the outcome lacks, is a TableError.
std::vector<std::string> differences(const nlohmann::json& want, const Outcome& outcome,
                                     bool want_is_object);

// Bytes for a reader: printable ASCII as is, anything else as \xHH, in double quotes.
std::string show_bytes(const std::string& bytes);
