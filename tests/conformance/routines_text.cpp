// The text subsystem's routines as the case tables call them.
#include "tests/conformance/case_args.hpp"
#include "tests/conformance/table_routines.hpp"
#include "text/codepage.hpp"
#include "text/extract.hpp"
#include "text/text.hpp"

namespace {

// The list size picks the call to concat_text, and list_item is given positions counted from 1:
// three parts become items 1, 2 and 3.
Text concat_parts(const TextList& parts) {
  switch (list_size(parts)) {
    case 2: return concat_text(list_item(parts, 1), list_item(parts, 2));
    case 3: return concat_text(list_item(parts, 1), list_item(parts, 2), list_item(parts, 3));
    case 4:
      return concat_text(list_item(parts, 1), list_item(parts, 2), list_item(parts, 3),
                         list_item(parts, 4));
    default: throw TableError("concat_text takes two to four parts");
  }
}

// Routines registered with add return one value, so their `want` is the result itself; list_append
// is the one here registered with add_writing.
void add_primitives(Registry& r) {
  add(r, "text_length", {"text"},
      [](const Args& a) { return result(int_value(text_length(a.text("text")))); });
  // An absent start or ignore_case reaches the routine as 0 or false through Args.
  add(r, "find_text", {"text", "sought", "start", "ignore_case"}, [](const Args& a) {
    return result(int_value(find_text(a.text("text"), a.text("sought"), a.integer("start"),
                                      a.boolean("ignore_case"))));
  });
  // Unlike find_text, start goes through optional_integer, so an absent start reaches the routine
  // as an empty optional, not 0.
  add(r, "find_text_reverse", {"text", "sought", "start", "ignore_case"}, [](const Args& a) {
    return result(int_value(find_text_reverse(a.text("text"), a.text("sought"),
                                              a.optional_integer("start"),
                                              a.boolean("ignore_case"))));
  });
  add(r, "text_left", {"text", "n"},
      [](const Args& a) { return result(text_value(text_left(a.text("text"), a.integer("n")))); });
  add(r, "text_right", {"text", "n"}, [](const Args& a) {
    return result(text_value(text_right(a.text("text"), a.integer("n"))));
  });
  add(r, "text_mid", {"text", "start", "n"}, [](const Args& a) {
    return result(text_value(text_mid(a.text("text"), a.integer("start"), a.integer("n"))));
  });
  add(r, "replace_subtext", {"text", "sought", "replacement"}, [](const Args& a) {
    return result(text_value(
        replace_subtext(a.text("text"), a.text("sought"), a.text("replacement"))));
  });
  add(r, "trim_both_ends", {"text"},
      [](const Args& a) { return result(text_value(trim_both_ends(a.text("text")))); });
  add(r, "remove_all_spaces", {"text"},
      [](const Args& a) { return result(text_value(remove_all_spaces(a.text("text")))); });
  add(r, "to_lower_case", {"text"},
      [](const Args& a) { return result(text_value(to_lower_case(a.text("text")))); });
  add(r, "to_int", {"text"},
      [](const Args& a) { return result(int_value(to_int(a.text("text")))); });
  add(r, "split_text", {"text", "separator"}, [](const Args& a) {
    return result(list_value(split_text(a.text("text"), a.text("separator"))));
  });
  add(r, "char_from_code", {"code"},
      [](const Args& a) { return result(text_value(char_from_code(a.integer("code")))); });
  // parts is a list argument, so each part may be written in plain, hex or utf8 form; a count
  // outside two to four is a table fault thrown by concat_parts.
  add(r, "concat_text", {"parts"},
      [](const Args& a) { return result(text_value(concat_parts(a.list("parts")))); });
  // sign_value folds the routine's order to -1, 0 or 1, so the table only has to give the sign.
  add(r, "compare_text", {"a", "b"},
      [](const Args& a) { return result(sign_value(compare_text(a.text("a"), a.text("b")))); });
  add(r, "blank_text", {"n"},
      [](const Args& a) { return result(text_value(blank_text(a.integer("n")))); });
  add(r, "blank_bytes", {"n"},
      [](const Args& a) { return result(bytes_value(blank_bytes(a.integer("n")))); });
  add(r, "bytes_left", {"bytes", "n"}, [](const Args& a) {
    return result(bytes_value(bytes_left(a.bytes("bytes"), a.integer("n"))));
  });
  add(r, "bytes_length", {"bytes"},
      [](const Args& a) { return result(int_value(bytes_length(a.bytes("bytes")))); });
  add(r, "concat_bytes", {"a", "b"}, [](const Args& a) {
    return result(bytes_value(concat_bytes(a.bytes("a"), a.bytes("b"))));
  });
  // compare_bytes gives a bool, so this case's want is true or false.
  add(r, "compare_bytes", {"a", "b"}, [](const Args& a) {
    return result(bool_value(compare_bytes(a.bytes("a"), a.bytes("b"))));
  });
  add(r, "text_to_bytes", {"text"},
      [](const Args& a) { return result(bytes_value(text_to_bytes(a.text("text")))); });
  add(r, "bytes_to_text", {"bytes"},
      [](const Args& a) { return result(text_value(bytes_to_text(a.bytes("bytes")))); });
  add(r, "bitwise_or", {"a", "b"}, [](const Args& a) {
    return result(int_value(bitwise_or(a.integer("a"), a.integer("b"))));
  });
  // The list starts with the table's items and is reported under list only, with no result key. A
  // case's want must therefore be an object naming list.
  add_writing(r, "list_append", {"list", "text"}, [](const Args& a) {
    TextList list = a.list("list");
    list_append(list, a.text("text"));
    return Outcome{{"list", list_value(list)}};
  });
}

void add_extraction(Registry& r) {
  add(r, "text_between",
      {"text", "left_delimiter", "right_delimiter", "start_position", "ignore_case"},
      [](const Args& a) {
        return result(text_value(text_between(a.text("text"), a.text("left_delimiter"),
                                              a.text("right_delimiter"),
                                              a.integer("start_position"),
                                              a.boolean("ignore_case"))));
      });
  // Registered with add_writing because items is in-out: the case gives the starting items and may
  // check both the returned count and the final list.
  add_writing(r, "collect_all_between",
              {"text", "left_delimiter", "right_delimiter", "items", "match_case", "max_length",
               "prefix", "suffix", "keep_left_delimiter", "keep_right_delimiter",
               "start_position"},
              [](const Args& a) {
                // Every option left out of the table takes its zero value: false, 0 or the empty
                // Text.
                CollectOptions options;
                options.match_case = a.boolean("match_case");
                options.max_length = a.integer("max_length");
                options.prefix = a.text("prefix");
                options.suffix = a.text("suffix");
                options.keep_left_delimiter = a.boolean("keep_left_delimiter");
                options.keep_right_delimiter = a.boolean("keep_right_delimiter");
                options.start_position = a.integer("start_position");
                TextList items = a.list("items");
                const int count = collect_all_between(a.text("text"), a.text("left_delimiter"),
                                                      a.text("right_delimiter"), items, options);
                return Outcome{{"result", int_value(count)}, {"items", list_value(items)}};
              });
}

// The two conversions read code_page differently: optional for multibyte_to_wide, 0 when absent
// for wide_to_multibyte.
void add_code_pages(Registry& r) {
  add(r, "utf8_to_gbk", {"text"},
      [](const Args& a) { return result(text_value(utf8_to_gbk(a.text("text")))); });
  // An absent code_page is passed on as an empty optional, not as 0.
  add(r, "multibyte_to_wide", {"text", "code_page"}, [](const Args& a) {
    return result(bytes_value(multibyte_to_wide(a.text("text"), a.optional_integer("code_page"))));
  });
  add(r, "wide_to_multibyte", {"wide_text", "code_page"}, [](const Args& a) {
    // The wide form is read through bytes() and the result comes back as Text; an absent code_page
    // reads as 0 here.
    return result(text_value(wide_to_multibyte(a.bytes("wide_text"), a.integer("code_page"))));
  });
}

}  // namespace

// All three groups fill one registry, and add assigns by name, so a name registered twice keeps
// the later handler.
void register_text_routines(Registry& registry) {
  add_primitives(registry);
  add_extraction(registry);
  add_code_pages(registry);
}
