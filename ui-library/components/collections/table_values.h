#pragma once
// The values a table reads to search, filter and sort its rows: a cell's value (text, number or
// nothing), a column filter's value, and the tests between them. Texts are compared lower-cased;
// a number reads as its shortest plain decimal text ("2.5", "13", "NaN"). UI thread only.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text/shared_string.h"

namespace vorl::components {

// A text kept inside its record when it is short: up to N - 1 bytes in place, a longer one in a
// block of its own. A table reads its rows' values one row after another (hash, search, sort), and
// a short value is then read with its row's other values rather than from a block elsewhere. In
// place the bytes past the text are zero and the last byte (the tag) holds the length, so each text
// has one form; a block is zero-padded to whole words. Two bits of the tag are left to the holder.
template <std::size_t N>
class PackedText {
  static_assert(N % 8 == 0 && N >= 16 && N <= 32);
  static_assert(std::endian::native == std::endian::little);  // the tag is the last word's top

 public:
  static constexpr std::size_t kInPlace = N - 1;
  static constexpr std::size_t kWords = N / 8;
  static constexpr std::uint8_t kBlock = 0x80;
  static constexpr std::uint8_t kHolderBits = 0x60;
  static constexpr std::uint8_t kLengthBits = 0x1f;

  PackedText() noexcept = default;
  // Implicit, as a column key is written as its text.
  PackedText(std::string_view text) { assign(text, 0); }
  PackedText(const std::string& text) : PackedText(std::string_view(text)) {}
  PackedText(const char* text) : PackedText(std::string_view(text)) {}
  PackedText(std::string_view text, std::uint8_t holder_bits) { assign(text, holder_bits); }
  // The words as they are, then a block of its own where the text has one: a copy of a value in
  // place (every row a row source hands back) is its words, with no test before them.
  PackedText(const PackedText& o) : words_(o.words_) {
    if (in_block()) [[unlikely]] copy_block(o);
  }
  PackedText(PackedText&& o) noexcept : words_(o.words_) { o.words_ = {}; }
  PackedText& operator=(const PackedText& o) {
    if (this != &o) {
      PackedText copy(o);
      *this = std::move(copy);
    }
    return *this;
  }
  PackedText& operator=(PackedText&& o) noexcept {
    if (this != &o) {
      release();
      words_ = o.words_;
      o.words_ = {};
    }
    return *this;
  }
  ~PackedText() { release(); }

  std::uint8_t tag() const { return static_cast<std::uint8_t>(words_[kWords - 1] >> 56); }
  bool in_block() const { return (tag() & kBlock) != 0; }
  std::uint8_t holder_bits() const { return tag() & kHolderBits; }
  std::size_t size() const { return in_block() ? words_[1] & kSizeMask : tag() & kLengthBits; }
  bool empty() const { return size() == 0; }
  const char* data() const {
    return in_block() ? reinterpret_cast<const char*>(block())
                      : reinterpret_cast<const char*>(words_.data());
  }
  std::string_view view() const { return {data(), size()}; }
  operator std::string_view() const { return view(); }
  std::string str() const { return std::string(view()); }
  // Word i of the record: in place, the text's bytes with the tag in the last word's top byte.
  std::uint64_t word(std::size_t i) const { return words_[i]; }
  // Word i of a block, the last zero-padded.
  std::uint64_t block_word(std::size_t i) const { return block()[i]; }

  friend bool operator==(const PackedText& a, const PackedText& b) { return a.view() == b.view(); }
  friend bool operator==(const PackedText& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const PackedText& a, const std::string& b) { return a.view() == b; }
  friend bool operator==(const PackedText& a, const char* b) { return a.view() == b; }

 private:
  static constexpr std::uint64_t kSizeMask = (std::uint64_t{1} << 56) - 1;

  const std::uint64_t* block() const {
    return reinterpret_cast<const std::uint64_t*>(static_cast<std::uintptr_t>(words_[0]));
  }
  static std::size_t block_words(std::size_t size) { return (size + 7) / 8; }
  void set_tag(std::uint8_t tag) {
    words_[kWords - 1] = (words_[kWords - 1] & ~(std::uint64_t{0xff} << 56)) |
                         (std::uint64_t{tag} << 56);
  }
  // Into a record holding nothing.
  void assign(std::string_view text, std::uint8_t holder_bits) {
    holder_bits &= kHolderBits;
    const std::size_t n = text.size();
    if (n <= kInPlace) {
      if (n > 0) std::memcpy(words_.data(), text.data(), n);
      set_tag(static_cast<std::uint8_t>(n | holder_bits));
      return;
    }
    const std::size_t count = block_words(n);
    std::uint64_t* block = std::allocator<std::uint64_t>().allocate(count);
    block[count - 1] = 0;
    std::memcpy(block, text.data(), n);
    words_[0] = reinterpret_cast<std::uintptr_t>(block);
    words_[1] = n;
    set_tag(kBlock | holder_bits);
  }
  // Out of line: a caller copying values in place saves no registers for the block's path.
  [[gnu::noinline]] void copy_block(const PackedText& o) {
    words_ = {};
    assign(o.view(), o.holder_bits());
  }
  void release() {
    if (in_block()) {
      std::allocator<std::uint64_t>().deallocate(const_cast<std::uint64_t*>(block()),
                                                 block_words(size()));
    }
    words_ = {};
  }

  std::array<std::uint64_t, kWords> words_{};
};

// The key of the column a row's value sits under.
using ColumnKey = PackedText<16>;

// A cell's value in 24 bytes: a text of up to 23 bytes, or a number, needs no block of its own.
class CellValue {
 public:
  enum class Kind : std::uint8_t { Empty, Text, Number };

  CellValue() = default;
  static CellValue of_text(std::string_view t) { return CellValue(t, Kind::Text); }
  static CellValue of_number(double n) {
    char bytes[sizeof n];
    std::memcpy(bytes, &n, sizeof n);
    return CellValue(std::string_view(bytes, sizeof n), Kind::Number);
  }
  static CellValue empty() { return {}; }

  Kind kind() const { return static_cast<Kind>(packed_.holder_bits() >> 5); }
  bool is_empty() const { return kind() == Kind::Empty; }
  // The text; "" unless the value is one.
  std::string_view text() const { return kind() == Kind::Text ? packed_.view() : std::string_view(); }
  // The number; 0 unless the value is one.
  double number() const {
    return kind() == Kind::Number ? std::bit_cast<double>(packed_.word(0)) : 0.0;
  }
  // A number is kept as its 8 bytes in place, the kind in the holder's bits.
  const PackedText<24>& packed() const { return packed_; }

 private:
  CellValue(std::string_view bytes, Kind kind)
      : packed_(bytes, static_cast<std::uint8_t>(static_cast<std::uint8_t>(kind) << 5)) {}
  PackedText<24> packed_;
};

// A row's values: (column key, value) pairs.
using RowValues = std::vector<std::pair<ColumnKey, CellValue>>;

struct FilterValue {
  enum class Kind : std::uint8_t { Text, Number };
  Kind kind = Kind::Text;
  velpra::text::SharedString text;
  double number = 0;

  static FilterValue of_text(velpra::text::SharedString t) { return {Kind::Text, std::move(t), 0}; }
  static FilterValue of_number(double n) { return {Kind::Number, {}, n}; }
};

// Same kind and value; numbers as floats, so a NaN filter never equals itself.
bool same_filter_value(const FilterValue& a, const FilterValue& b);

// (column key, value) pairs; a row must pass all of them.
using TableColumnFilters = std::vector<std::pair<velpra::text::SharedString, FilterValue>>;
bool same_filters(const TableColumnFilters& a, const TableColumnFilters& b);

// A column's own filter test: the row's value (none when missing or empty) and the filter.
using ColumnFilterTest = std::function<bool(const std::optional<CellValue>&, const FilterValue&)>;

// A filter entry joined with the test of the first column of its key, if that column has one.
struct ResolvedFilter {
  velpra::text::SharedString column;
  FilterValue value;
  std::shared_ptr<const ColumnFilterTest> test;
};

// Lower case by the Unicode default mapping (final sigma included).
std::string table_lowercase(std::string_view text);

// A value's text: the text itself, a number's plain decimal, "" for nothing.
std::string cell_value_text(const CellValue& value);

// The value's lower-cased text contains `needle` (already lower-cased); nothing never does.
// `scratch` holds the lower-cased text, so a pass over many values allocates little.
bool value_contains_text(const CellValue& value, std::string_view needle, std::string& scratch);

// The built-in filter test.
bool filter_value_matches(const std::optional<CellValue>& value, const FilterValue& filter);

// Whether `value` (none when missing or empty) passes `filter`: its column's test, else the
// built-in one.
bool passes_filter(const std::optional<CellValue>& value, const ResolvedFilter& filter);

}  // namespace vorl::components
