#include "ui-library/components/files/explorer/name_order.h"

#include <algorithm>
#include <cstdint>

#include "base/text/case_mapping.h"

namespace vorl::components {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }

// Length of a well-formed UTF-8 sequence at `s`, or 0 when it is not one.
std::size_t sequence_length(std::string_view s, std::size_t pos, char32_t* out) {
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[pos + i]); };
  unsigned char c0 = b(0);
  std::size_t left = s.size() - pos;
  auto cont = [&](std::size_t i) { return i < left && (b(i) & 0xC0) == 0x80; };
  if (c0 >= 0xC2 && c0 <= 0xDF && cont(1)) {
    *out = ((c0 & 0x1Fu) << 6) | (b(1) & 0x3Fu);
    return 2;
  }
  if (c0 >= 0xE0 && c0 <= 0xEF && cont(1) && cont(2)) {
    char32_t c = ((c0 & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
    if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    *out = c;
    return 3;
  }
  if (c0 >= 0xF0 && c0 <= 0xF4 && cont(1) && cont(2) && cont(3)) {
    char32_t c =
        ((c0 & 0x07u) << 18) | ((b(1) & 0x3Fu) << 12) | ((b(2) & 0x3Fu) << 6) | (b(3) & 0x3Fu);
    if (c < 0x10000 || c > 0x10FFFF) return 0;
    *out = c;
    return 4;
  }
  return 0;
}

std::weak_ordering compare_runs(std::string_view a, std::string_view b) {
  a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
  b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
  if (a.size() != b.size()) return a.size() <=> b.size();
  int c = a.compare(b);
  return c < 0 ? std::weak_ordering::less
               : (c > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent);
}

std::size_t lower(char32_t c, char32_t (&out)[3]) {
  if (c < 0xC0) {
    out[0] = (c >= 'A' && c <= 'Z') ? c + 32 : c;
    return 1;
  }
  return velpra::text::lowercase_code_point(c, out);
}

}  // namespace

std::size_t CharReader::length_at(std::size_t pos) const {
  if (static_cast<unsigned char>(text_[pos]) < 0x80) return 1;
  char32_t ignored = 0;
  std::size_t n = sequence_length(text_, pos, &ignored);
  return n == 0 ? 1 : n;
}

char32_t CharReader::peek() const {
  auto c0 = static_cast<unsigned char>(text_[pos_]);
  if (c0 < 0x80) return c0;
  char32_t c = 0;
  return sequence_length(text_, pos_, &c) == 0 ? kReplacement : c;
}

void CharReader::advance() { pos_ += length_at(pos_); }

std::string_view take_digit_run(CharReader& reader) {
  std::size_t start = reader.pos_;
  while (!reader.at_end() && is_digit(static_cast<unsigned char>(reader.text_[reader.pos_]))) {
    ++reader.pos_;
  }
  return reader.text_.substr(start, reader.pos_ - start);
}

std::weak_ordering compare_names_naturally(std::string_view a, std::string_view b) {
  // ASCII fast path: equal bytes and letters equal but for case need no decoding.
  std::size_t i = 0;
  std::size_t n = std::min(a.size(), b.size());
  while (i < n) {
    auto x = static_cast<unsigned char>(a[i]);
    auto y = static_cast<unsigned char>(b[i]);
    if (x >= 0x80 || y >= 0x80 || is_digit(x) || is_digit(y)) break;
    if (x != y) {
      unsigned char lx = (x >= 'A' && x <= 'Z') ? x + 32 : x;
      unsigned char ly = (y >= 'A' && y <= 'Z') ? y + 32 : y;
      if (lx != ly) return lx <=> ly;
    }
    ++i;
  }
  CharReader ra(a.substr(i));
  CharReader rb(b.substr(i));
  while (true) {
    if (rb.at_end())
      return ra.at_end() ? std::weak_ordering::equivalent : std::weak_ordering::greater;
    if (ra.at_end()) return std::weak_ordering::less;
    char32_t ca = ra.peek();
    char32_t cb = rb.peek();
    if (is_digit(ca) && is_digit(cb)) {
      auto order = compare_runs(take_digit_run(ra), take_digit_run(rb));
      if (order != 0) return order;
      continue;
    }
    ra.advance();
    rb.advance();
    if (ca == cb) continue;
    char32_t la[3];
    char32_t lb[3];
    std::size_t na = lower(ca, la);
    std::size_t nb = lower(cb, lb);
    for (std::size_t i = 0; i < na && i < nb; ++i) {
      if (la[i] != lb[i]) return la[i] <=> lb[i];
    }
    if (na != nb) return na <=> nb;
  }
}

namespace {

// A byte string whose plain byte order is the natural order of the name: each character is its
// lower-cased code point times two in three bytes (U+0130, whose lower case is two characters,
// gets the odd value just after "i"), and each digit run is the code of "0" followed by the run's
// length without leading zeros (four bytes) and those digits. Digits and other characters thus
// compare as their code points do, and runs by length, then digit by digit.
void append_sort_key(std::string& key, std::string_view name) {
  auto put = [&](std::uint32_t v) {
    key += static_cast<char>((v >> 16) & 0xFF);
    key += static_cast<char>((v >> 8) & 0xFF);
    key += static_cast<char>(v & 0xFF);
  };
  CharReader reader(name);
  while (!reader.at_end()) {
    char32_t c = reader.peek();
    if (is_digit(c)) {
      std::string_view run = take_digit_run(reader);
      run.remove_prefix(std::min(run.find_first_not_of('0'), run.size()));
      put(std::uint32_t{'0'} * 2);
      auto length = static_cast<std::uint32_t>(run.size());
      for (int shift = 24; shift >= 0; shift -= 8)
        key += static_cast<char>((length >> shift) & 0xFF);
      key += run;
      continue;
    }
    reader.advance();
    char32_t lowered[3];
    std::size_t n = lower(c, lowered);
    put(n == 1 ? static_cast<std::uint32_t>(lowered[0]) * 2 : std::uint32_t{'i'} * 2 + 1);
  }
}

}  // namespace

void sort_entries(std::vector<DirEntry>& entries) {
  // Sorts compact keys, then moves each entry once: comparing in place would decode both names
  // on every comparison and move whole entries many times over.
  struct Keyed {
    std::string key;
    std::uint32_t index;
  };
  std::vector<Keyed> keyed(entries.size());
  for (std::uint32_t i = 0; i < keyed.size(); ++i) {
    keyed[i].index = i;
    keyed[i].key += entries[i].kind == EntryKind::Dir ? '\0' : '\1';
    append_sort_key(keyed[i].key, entries[i].name);
  }
  std::ranges::stable_sort(keyed, [](const Keyed& x, const Keyed& y) { return x.key < y.key; });
  std::vector<DirEntry> sorted;
  sorted.reserve(entries.size());
  for (const auto& k : keyed) sorted.push_back(std::move(entries[k.index]));
  entries = std::move(sorted);
}

}  // namespace vorl::components
