#pragma once
// The order of folder listings: folders first, then the other entries, each group in natural name
// order (runs of digits count as numbers, letter case does not matter).

#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "ui-library/components/files/fs/dir_entry.h"

namespace vorl::components {

// Reads a UTF-8 text one code point at a time with one character of look-ahead; an invalid byte
// reads as U+FFFD.
class CharReader {
 public:
  explicit CharReader(std::string_view text) : text_(text) {}
  bool at_end() const { return pos_ >= text_.size(); }
  char32_t peek() const;
  void advance();

 private:
  friend std::string_view take_digit_run(CharReader& reader);
  std::size_t length_at(std::size_t pos) const;
  std::string_view text_;
  std::size_t pos_ = 0;
};

// The run of ASCII digits at the reader's position (possibly empty); the character after it stays
// unread. A view into the reader's text: nothing is copied.
std::string_view take_digit_run(CharReader& reader);

// Natural order of two names; equal names (such as "file02" and "file2") compare equivalent.
std::weak_ordering compare_names_naturally(std::string_view a, std::string_view b);

// Sorts stably: folders first, then by compare_names_naturally of the names.
void sort_entries(std::vector<DirEntry>& entries);
// The order `sort_entries` gives entries of these names (display text), `folders` non-zero for
// each folder: the positions into `names`, first to last.
std::vector<std::uint32_t> natural_order(std::span<const std::string_view> names,
                                         std::span<const std::uint8_t> folders);

}  // namespace vorl::components
