#include "ui-library/components/files/explorer/name_order.h"

#include <algorithm>
#include <cstdint>

#include "base/text/case_mapping.h"
#include "ui-library/components/files/fs/in_parts.h"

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

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    const char bytes[2] = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    out.append(bytes, 2);
  } else if (c < 0x10000) {
    const char bytes[3] = {static_cast<char>(0xE0 | (c >> 12)),
                           static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                           static_cast<char>(0x80 | (c & 0x3F))};
    out.append(bytes, 3);
  } else {
    const char bytes[4] = {static_cast<char>(0xF0 | (c >> 18)),
                           static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                           static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                           static_cast<char>(0x80 | (c & 0x3F))};
    out.append(bytes, 4);
  }
}

// A byte string whose plain byte order is the natural order of the name. Each character is its
// lower-cased code point in UTF-8, whose byte order is the code points' order; U+0130, whose
// lower case is two characters, is "i" and the byte FF, which sorts it after every "i" and before
// "j". Each digit run is "0", its length without leading zeros (one byte below 255, else FF and
// four bytes) and those digits: runs compare by length, then digit by digit, and as a digit
// against any other character.
void append_sort_key(std::string& key, std::string_view name) {
  std::size_t i = 0;
  while (i < name.size()) {
    const auto b = static_cast<unsigned char>(name[i]);
    if (b >= '0' && b <= '9') {
      std::size_t end = i;
      while (end < name.size() && name[end] >= '0' && name[end] <= '9') ++end;
      std::string_view run = name.substr(i, end - i);
      run.remove_prefix(std::min(run.find_first_not_of('0'), run.size()));
      key += '0';
      if (run.size() < 0xFF) {
        key += static_cast<char>(run.size());
      } else {
        const auto length = static_cast<std::uint32_t>(run.size());
        const char bytes[5] = {'\xFF', static_cast<char>(length >> 24),
                               static_cast<char>((length >> 16) & 0xFF),
                               static_cast<char>((length >> 8) & 0xFF),
                               static_cast<char>(length & 0xFF)};
        key.append(bytes, 5);
      }
      key += run;
      i = end;
      continue;
    }
    if (b < 0x80) {
      key += static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
      ++i;
      continue;
    }
    char32_t c = 0;
    std::size_t length = sequence_length(name, i, &c);
    if (length == 0) {
      c = kReplacement;
      length = 1;
    }
    i += length;
    char32_t lowered[3];
    const std::size_t n = lower(c, lowered);
    if (n == 1) {
      append_utf8(key, lowered[0]);
    } else {
      key += 'i';
      key += '\xFF';
    }
  }
}

}  // namespace

std::vector<std::uint32_t> natural_order(std::span<const std::string_view> names,
                                         std::span<const std::uint8_t> folders) {
  // Sorts indices by compact keys (their first sixteen bytes as two numbers beside the index, so
  // most comparisons read no key: names of one pattern, such as "chapter 12", share their first
  // eight). A large listing makes its keys and sorts its parts on a few threads, and the parts
  // are merged.
  struct Slot {
    std::uint64_t prefix;
    std::uint64_t next;
    std::uint32_t index;
  };
  const std::size_t n = names.size();
  const std::size_t parts = part_count(n, 16384, 4);
  std::vector<std::string> buffers(parts);
  std::vector<std::string_view> keys(n);
  std::vector<Slot> order(n);
  auto less = [&](const Slot& x, const Slot& y) {
    if (x.prefix != y.prefix) return x.prefix < y.prefix;
    if (x.next != y.next) return x.next < y.next;
    if (const int c = keys[x.index].compare(keys[y.index]); c != 0) return c < 0;
    // Equal keys keep the listing order, so the sort need not be stable.
    return x.index < y.index;
  };
  std::vector<std::size_t> bounds(parts + 1, n);
  run_in_parts(n, parts, [&](std::size_t part, std::size_t from, std::size_t to) {
    bounds[part] = from;
    std::string& buffer = buffers[part];
    std::vector<std::size_t> starts;
    starts.reserve(to - from + 1);
    buffer.reserve((to - from) * 24);
    for (std::size_t i = from; i < to; ++i) {
      starts.push_back(buffer.size());
      buffer += folders[i] != 0 ? '\0' : '\1';
      append_sort_key(buffer, names[i]);
    }
    starts.push_back(buffer.size());
    const std::string_view all = buffer;
    for (std::size_t i = from; i < to; ++i) {
      const std::string_view key = all.substr(starts[i - from], starts[i - from + 1] - starts[i - from]);
      keys[i] = key;
      // Bytes past the end read as 0, below every byte: a shorter key never sorts after.
      const auto number_at = [&](std::size_t from) {
        std::uint64_t number = 0;
        for (std::size_t b = from; b < from + 8; ++b) {
          number = (number << 8) | (b < key.size() ? static_cast<unsigned char>(key[b]) : 0u);
        }
        return number;
      };
      order[i] = {number_at(0), number_at(8), static_cast<std::uint32_t>(i)};
    }
    std::sort(order.begin() + static_cast<std::ptrdiff_t>(from),
              order.begin() + static_cast<std::ptrdiff_t>(to), less);
  });
  // Neighbouring parts are merged pairwise, the merges of one round side by side.
  const auto at = [&](std::size_t q) {
    return order.begin() + static_cast<std::ptrdiff_t>(bounds[std::min(q, parts)]);
  };
  for (std::size_t width = 1; width < parts; width *= 2) {
    const std::size_t merges = (parts - width + 2 * width - 1) / (2 * width);
    run_in_parts(merges, merges, [&](std::size_t, std::size_t from, std::size_t to) {
      for (std::size_t m = from; m < to; ++m) {
        const std::size_t p = m * 2 * width;
        std::inplace_merge(at(p), at(p + width), at(p + 2 * width), less);
      }
    });
  }
  std::vector<std::uint32_t> positions(n);
  for (std::size_t i = 0; i < n; ++i) positions[i] = order[i].index;
  return positions;
}

void sort_entries(std::vector<DirEntry>& entries) {
  const std::size_t n = entries.size();
  std::vector<std::string_view> names(n);
  std::vector<std::uint8_t> folders(n);
  for (std::size_t i = 0; i < n; ++i) {
    names[i] = entries[i].name;
    folders[i] = entries[i].kind == EntryKind::Dir ? 1 : 0;
  }
  const std::vector<std::uint32_t> order = natural_order(names, folders);
  // The entries are gathered in the new order by a few threads, as the keys were made: each move
  // reads an entry from anywhere in the old list.
  std::vector<DirEntry> sorted(n);
  run_in_parts(n, part_count(n, 16384, 4), [&](std::size_t, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) sorted[i] = std::move(entries[order[i]]);
  });
  entries = std::move(sorted);
}

}  // namespace vorl::components
