// Text, Bytes and TextList: the three values every routine of the program works on,
// and their operations.
//
// Text is code page 936: a byte 0x80..0xFF leads a two-byte character whose trail byte
// may have any value. A Text never holds a zero byte; building one from raw bytes cuts
// at the first zero. Positions count bytes from 1; a search that finds nothing gives -1.
// Bytes holds any bytes, zero bytes included. Empty and absent are the same value.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>


class Text {
 public:
  Text() = default;
  // Keeps the bytes before the first zero byte (all of them when there is none).
  Text(const char* bytes);  // NOLINT(google-explicit-constructor): literals are Texts
  Text(std::string_view bytes);  // NOLINT(google-explicit-constructor)
  Text(std::string&& bytes);     // NOLINT(google-explicit-constructor)
  Text(const std::string& bytes) : Text(std::string_view(bytes)) {}  // NOLINT

  const std::string& str() const { return bytes_; }
  std::string_view view() const { return bytes_; }
  const char* c_str() const { return bytes_.c_str(); }
  int size() const { return static_cast<int>(bytes_.size()); }
  bool empty() const { return bytes_.empty(); }

  // In-place append for accumulating loops: amortised constant time per byte.
  Text& operator+=(const Text& more) {
    bytes_ += more.bytes_;
    check_length();
    return *this;
  }
  friend bool operator==(const Text&, const Text&) = default;

 private:
  // Positions are 32-bit: a Text longer than INT_MAX bytes stops the program.
  void check_length() const;
  std::string bytes_;
};

class Bytes {
 public:
  Bytes() = default;
  explicit Bytes(std::string_view bytes) : Bytes(bytes.data(), bytes.size()) {}
  Bytes(const void* data, std::size_t size);
  Bytes(const Bytes& other) : Bytes(other.data(), other.size()) {}
  Bytes(Bytes&& other) noexcept;
  Bytes& operator=(const Bytes& other);
  Bytes& operator=(Bytes&& other) noexcept;
  ~Bytes();

  std::string str() const { return std::string(view()); }  // a copy
  std::string_view view() const { return {data(), size_}; }
  const char* data() const { return block_.data != nullptr ? block_.data : ""; }
  char* data();  // for writing the bytes in place
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // Room for `capacity` bytes in all: appends up to it neither copy nor move the bytes.
  void reserve(std::size_t capacity);
  // Cuts to `size` bytes, or extends with zero bytes; the room grows geometrically.
  void resize(std::size_t size);
  Bytes& operator+=(const Bytes& more);
  friend bool operator==(const Bytes& a, const Bytes& b) { return a.view() == b.view(); }

 private:
  void make_room(std::size_t size);  // geometric growth to at least `size`
  // Where the bytes live: a block of the C heap; null when capacity is 0.
  struct Block {
    char* data = nullptr;
    std::size_t capacity = 0;
  };
  // A block of `capacity` bytes (0: none) that holds the bytes of `block`, which is given
  // up; throws std::bad_alloc when the memory isn't there.
  static Block resized(Block block, std::size_t capacity);
  Block block_;
  std::size_t size_ = 0;
};

// An ordered list of Texts, read with indexes 1 to list_size.
class TextList {
 public:
  TextList() = default;
  TextList(std::initializer_list<Text> items) : items_(items) {}

  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }
  const std::vector<Text>& items() const { return items_; }
  friend bool operator==(const TextList&, const TextList&) = default;

 private:
  friend int list_size(const TextList& list);
  friend const Text& list_item(const TextList& list, int index);
  friend void list_append(TextList& list, const Text& text);
  std::vector<Text> items_;
};

// ---- lengths and searches --------------------------------------------------------------

[[nodiscard]] int text_length(const Text& text);

// Position of the first match of `sought` at a character start at or after `start`
// (below 1 counts as 1); -1 when none or when start is past the end. An empty `sought`
// gives 1 unless start is past the end. ignore_case folds A-Z only, trail bytes included.
[[nodiscard]] int find_text(const Text& text, const Text& sought, int start = 0,
                            bool ignore_case = false);

// Position of the last match that ends before `start` (left out: before the end);
// -1 when none. A start of 1 or below finds nothing.
[[nodiscard]] int find_text_reverse(const Text& text, const Text& sought,
                                    std::optional<int> start = {}, bool ignore_case = false);

// ---- byte-wise cuts (they may split a two-byte character) ------------------------------

[[nodiscard]] Text text_left(const Text& text, int n);   // empty when n <= 0
[[nodiscard]] Text text_right(const Text& text, int n);  // empty when n <= 0
// Empty when start is outside 1..length or n <= 0.
[[nodiscard]] Text text_mid(const Text& text, int start, int n);

// ---- walks over characters -------------------------------------------------------------

// Every occurrence replaced, left to right, without overlap; case-sensitive.
// An empty text or `sought` gives the text unchanged.
[[nodiscard]] Text replace_subtext(const Text& text, const Text& sought,
                                   const Text& replacement);

// Blanks are the space 0x20 and the ideographic space 0xA1 0xA1; nothing else.
[[nodiscard]] Text trim_both_ends(const Text& text);
[[nodiscard]] Text remove_all_spaces(const Text& text);

// Parts between separators. Empty text: no item. Empty separator: the whole text.
// Empty parts at the start and in the middle are kept; an empty last part is not.
[[nodiscard]] TextList split_text(const Text& text, const Text& separator);

[[nodiscard]] Text to_lower_case(const Text& text);  // A-Z at character starts only

// The decimal number at the start (blanks, one sign, full-width forms accepted),
// wrapping modulo 2^32; 0 when there is no digit.
[[nodiscard]] int to_int(const Text& text);

// ---- joins, comparisons and conversions -----------------------------------------------

[[nodiscard]] Text concat_text(const Text& a, const Text& b);
[[nodiscard]] Text concat_text(const Text& a, const Text& b, const Text& c);
[[nodiscard]] Text concat_text(const Text& a, const Text& b, const Text& c, const Text& d);
// Appends in place: the way to accumulate in a loop.
[[nodiscard]] Text concat_text(Text&& a, const Text& b);

[[nodiscard]] int compare_text(const Text& a, const Text& b);  // 0 equal, <0 a first, >0 b first
[[nodiscard]] long long bytes_length(const Bytes& bytes);
[[nodiscard]] Bytes concat_bytes(const Bytes& a, const Bytes& b);
// Appends in place: the way to accumulate in a loop.
[[nodiscard]] Bytes concat_bytes(Bytes&& a, const Bytes& b);
// The same; when `a` is empty, `b`'s bytes are handed on without copying.
[[nodiscard]] Bytes concat_bytes(Bytes&& a, Bytes&& b);
[[nodiscard]] Bytes text_to_bytes(const Text& text);
[[nodiscard]] Bytes text_to_bytes(const Bytes& bytes);  // an equal copy
[[nodiscard]] Bytes text_to_bytes(Bytes&& bytes);       // hands the bytes on without copying
[[nodiscard]] Text bytes_to_text(const Bytes& bytes);   // the bytes before the first zero byte

// ---- lists ----------------------------------------------------------------------------

[[nodiscard]] int list_size(const TextList& list);
// Index 1 to list_size; any other index stops the program with a message on stderr.
[[nodiscard]] const Text& list_item(const TextList& list, int index);
void list_append(TextList& list, const Text& text);
