/*
 * Builds the typed Values a routine returns and checks them against a case's `want`. Each
 * constructor sets one kind and its matching field. differences walks the outcome, and for each
 * key compare reads `want` according to the kind of the actual value. It renders both sides as
 * display strings and records a wanted/actual pair of lines when those strings differ. Object
 * values recurse through compare_fields with a dotted key path, so a nested field is reported as,
 * for example, calls.port.
 */
#include "tests/conformance/outcome.hpp"

#include <cstdio>

#include "tests/conformance/case_args.hpp"

using nlohmann::json;

namespace {

Value of_kind(Value::Kind kind) {
  Value value;
  value.kind = kind;
  return value;
}

Value with_bytes(std::string bytes) {
  Value value = of_kind(Value::Kind::bytes);
  value.bytes = std::move(bytes);
  return value;
}

Value with_number(Value::Kind kind, long long number) {
  Value value = of_kind(kind);
  value.number = number;
  return value;
}

}  // namespace

Value text_value(const Text& text) { return with_bytes(text.str()); }
Value bytes_value(const Bytes& bytes) { return with_bytes(bytes.str()); }
Value int_value(long long number) { return with_number(Value::Kind::integer, number); }
// Stored as 1 or 0 in number, which compare turns back into true or false.
Value bool_value(bool flag) { return with_number(Value::Kind::boolean, flag ? 1 : 0); }
Value sign_value(int order) {
  // Folds any order to -1, 0 or 1: 37 gives 1 - 0 = 1, and -5 gives 0 - 1 = -1.
  return with_number(Value::Kind::sign, (order > 0) - (order < 0));
}

Value list_value(const TextList& list) {
  Value value = of_kind(Value::Kind::list);
  for (const Text& item : list) value.items.push_back(item.str());
  return value;
}

Value ints_value(std::vector<long long> numbers) {
  Value value = of_kind(Value::Kind::integers);
  value.numbers = std::move(numbers);
  return value;
}

Value object_value(Outcome fields) {
  Value value = of_kind(Value::Kind::object);
  // Held by pointer so a Value can carry an Outcome, which is itself a map of Value; copies of
  // this Value share the same const fields.
  value.fields = std::make_shared<const Outcome>(std::move(fields));
  return value;
}

std::string show_bytes(const std::string& bytes) {
  std::string shown = "\"";
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // Quote and backslash are escaped so the rendering stays unambiguous: the bytes A, newline,
    // quote show as "A\x0A\"".
    if (b == '"' || b == '\\') {
      shown += '\\';
      shown += c;
    } else if (b >= 0x20 && b < 0x7F) {
      shown += c;
    } else {
      char hex[8];
      // The buffer takes the four characters of the escape plus the terminator.
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      shown += hex;
    }
  }
  return shown + "\"";
}

namespace {

std::string show_list(const std::vector<std::string>& items) {
  std::string shown = "[";
  for (std::size_t i = 0; i < items.size(); ++i)
    shown += (i ? ", " : "") + show_bytes(items[i]);
  return shown + "]";
}

std::string show_numbers(const std::vector<long long>& numbers) {
  std::string shown = "[";
  for (std::size_t i = 0; i < numbers.size(); ++i)
    shown += (i ? ", " : "") + std::to_string(numbers[i]);
  return shown + "]";
}

long long want_integer(const json& want) {
  if (!want.is_number_integer()) throw TableError("want is not an integer: " + want.dump());
  return want.get<long long>();
}

void compare_fields(const std::string& path, const json& want, const Outcome& outcome,
                    std::vector<std::string>& out);

// Adds a line to `out` when `want` differs from `actual`; `key` names the place.
void compare(const std::string& key, const json& want, const Value& actual,
             std::vector<std::string>& out) {
  // Both sides are rendered to strings and compared as strings, so the printed lines show exactly
  // the forms that differed.
  std::string wanted, shown;
  // The actual value's kind decides how `want` is read; the table itself states no type.
  switch (actual.kind) {
    case Value::Kind::bytes:
      wanted = show_bytes(decode_bytes(want));
      shown = show_bytes(actual.bytes);
      break;
    case Value::Kind::integer:
      wanted = std::to_string(want_integer(want));
      shown = std::to_string(actual.number);
      break;
    case Value::Kind::sign: {
      const long long sign = want_integer(want);
      // The actual number is already folded by sign_value, so only -1, 0 and 1 could ever match;
      // any other wanted value is a table fault.
      if (sign < -1 || sign > 1) throw TableError("a sign is wanted as -1, 0 or 1");
      wanted = std::to_string(sign);
      shown = std::to_string(actual.number);
      break;
    }
    case Value::Kind::boolean:
      if (!want.is_boolean()) throw TableError("want is not true or false: " + want.dump());
      wanted = want.get<bool>() ? "true" : "false";
      shown = actual.number ? "true" : "false";
      break;
    case Value::Kind::list: {
      if (!want.is_array()) throw TableError("want is not a list: " + want.dump());
      std::vector<std::string> items;
      // Wanted items are decoded like any text argument, so hex and utf8 forms work inside a list.
      for (const json& item : want) items.push_back(decode_bytes(item));
      wanted = show_list(items);
      shown = show_list(actual.items);
      break;
    }
    case Value::Kind::integers: {
      if (!want.is_array()) throw TableError("want is not a list: " + want.dump());
      std::vector<long long> numbers;
      for (const json& item : want) numbers.push_back(want_integer(item));
      wanted = show_numbers(numbers);
      shown = show_numbers(actual.numbers);
      break;
    }
    case Value::Kind::object:
      // Nested fields add their own lines under this key plus a dot, so the string comparison
      // below is skipped.
      compare_fields(key + ".", want, *actual.fields, out);
      return;
  }
  if (wanted != shown) {
    out.push_back(key + " wanted: " + wanted);
    out.push_back(key + " actual: " + shown);
  }
}

void compare_fields(const std::string& path, const json& want, const Outcome& outcome,
                    std::vector<std::string>& out) {
  if (!want.is_object()) throw TableError("want is not an object: " + want.dump());
  for (const auto& [key, wanted] : want.items()) {
    const auto found = outcome.find(key);
    if (found == outcome.end()) throw TableError("want names an unknown key: " + path + key);
    compare(path + key, wanted, found->second, out);
  }
}

}  // namespace

std::vector<std::string> differences(const json& want, const Outcome& outcome,
                                     bool want_is_object) {
  std::vector<std::string> out;
  if (want_is_object) {
    compare_fields("", want, outcome, out);
  } else {
    // A non-object want is compared with the result entry alone and is named result in the lines;
    // any other outcome entries are not looked at.
    compare("result", want, outcome.at("result"), out);
  }
  return out;
}
