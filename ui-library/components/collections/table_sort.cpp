#include "ui-library/components/collections/table_sort.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <cmath>
#include <numeric>
#include <span>
#include <string_view>
#include <utility>

#include "base/text/case_mapping.h"

namespace vorl::components {

SortKey make_sort_key(const CellValue& value) {
  SortKey k;
  switch (value.kind()) {
    case CellValue::Kind::Number:
      k.rank = std::isnan(value.number()) ? 1 : 0;
      k.number = value.number();
      break;
    case CellValue::Kind::Text:
      k.rank = 2;
      k.text = table_lowercase(value.text());
      break;
    case CellValue::Kind::Empty:
      k.rank = 3;
      break;
  }
  return k;
}

namespace {

// Ascending comparison of two keys that are not empty.
int compare_sort_keys(const SortKey& a, const SortKey& b) {
  if (a.rank != b.rank) return a.rank < b.rank ? -1 : 1;
  if (a.rank == 0) return a.number < b.number ? -1 : (b.number < a.number ? 1 : 0);
  if (a.rank == 2) {
    int c = a.text.compare(b.text);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  return 0;
}

}  // namespace

SortOrder compare_sort_values(const CellValue& a, const CellValue& b) {
  const SortKey ka = make_sort_key(a), kb = make_sort_key(b);
  // Between two numbers a NaN is neither less nor greater; the sorts place it by a rank of its
  // own, as they need a strict order.
  if (ka.rank <= 1 && kb.rank <= 1 && (ka.rank == 1 || kb.rank == 1)) return SortOrder::Equal;
  return static_cast<SortOrder>(compare_sort_keys(ka, kb));
}

bool sort_key_before(const SortKey& a, const SortKey& b, SortDirection direction) {
  if ((a.rank == 3) != (b.rank == 3)) return b.rank == 3;
  if (a.rank == 3) return false;
  int c = compare_sort_keys(a, b);
  return direction == SortDirection::Ascending ? c < 0 : c > 0;
}

namespace {

// The buffers of one sort, kept on the thread for the next: a fresh buffer of some megabytes comes
// from the system page by page each time, which took a sixth of a sort of 100,000 texts. Larger
// ones are given back rather than kept.
struct KeptSortBuffers {
  std::vector<SortKeyTable::NumberKey> numbers;
  std::vector<SortKeyTable::TextKey> texts, spare;
  std::string bytes;
};
constexpr std::size_t kKeptSortKeys = std::size_t{1} << 18;

KeptSortBuffers& kept_sort_buffers() {
  thread_local KeptSortBuffers kept;
  return kept;
}

// `from` emptied into `kept` when it is not too large to keep; else let go.
template <class Buffer>
void keep_buffer(Buffer& from, Buffer& kept, std::size_t limit) {
  if (from.capacity() > limit || from.capacity() <= kept.capacity()) {
    from = Buffer();
    return;
  }
  from.clear();
  kept = std::move(from);
  from = Buffer();
}

}  // namespace

SortKeyTable::SortKeyTable(std::size_t expected) {
  // A table made while another holds the kept buffers starts with none.
  KeptSortBuffers& kept = kept_sort_buffers();
  numbers_ = std::exchange(kept.numbers, {});
  texts_ = std::exchange(kept.texts, {});
  bytes_ = std::exchange(kept.bytes, {});
  numbers_.reserve(expected);
  texts_.reserve(expected);
}

SortKeyTable::~SortKeyTable() { give_back_buffers(); }

void SortKeyTable::give_back_buffers() {
  KeptSortBuffers& kept = kept_sort_buffers();
  keep_buffer(numbers_, kept.numbers, kKeptSortKeys);
  keep_buffer(texts_, kept.texts, kKeptSortKeys);
  keep_buffer(bytes_, kept.bytes, kKeptSortKeys * 32);
  nans_ = {};
  empties_ = {};
  count_ = 0;
}

namespace {

// An unsigned whole number ordered as the double is (−0 as 0).
std::uint64_t number_order(double value) {
  if (value == 0) value = 0;  // −0 sorts with 0
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
}

}  // namespace

void SortKeyTable::add(const CellValue* value, std::size_t position) {
  ++count_;
  if (!value || value->is_empty()) {
    empties_.push_back(position);
    return;
  }
  if (value->kind() == CellValue::Kind::Number) {
    if (std::isnan(value->number())) {
      nans_.push_back(position);
    } else {
      numbers_.push_back({number_order(value->number()), position});
    }
    return;
  }
  const std::size_t offset = bytes_.size();
  velpra::text::append_lowercase(value->text(), bytes_);
  const std::size_t length = bytes_.size() - offset;
  texts_.push_back({0, position, offset, length});
}

namespace {

using TextKey = SortKeyTable::TextKey;

// Bytes 8·depth .. 8·depth + 7 of a key's text, big-endian, zero-padded.
std::uint64_t chunk_of(std::string_view bytes, const TextKey& k, std::size_t depth) {
  std::uint64_t chunk = 0;
  const std::size_t from = depth * 8;
  if (k.length >= from + 8) {
    std::memcpy(&chunk, bytes.data() + k.offset + from, 8);
    if constexpr (std::endian::native == std::endian::little) chunk = __builtin_bswap64(chunk);
    return chunk;
  }
  for (std::size_t i = from; i < from + 8; ++i) {
    const auto byte = i < k.length ? static_cast<unsigned char>(bytes[k.offset + i]) : 0u;
    chunk = (chunk << 8) | byte;
  }
  return chunk;
}

// Keys of one group, which share their first `from` bytes and stand in input order, ordered by
// their chunk, then the shorter of texts ending inside it first, then input order: a stable
// radix sort a byte at a time from the lowest, which takes no comparison branches. Bytes every
// key shares are skipped.
void radix_sort_chunks(std::span<TextKey> keys, std::size_t from, bool up,
                       std::vector<TextKey>& spare) {
  // The end class: 0..8 bytes of the chunk for a text ending in it, 9 for one going on.
  auto end_class = [&](const TextKey& k) -> unsigned {
    const std::size_t left = k.length - from;
    const unsigned c = left <= 8 ? static_cast<unsigned>(left) : 9u;
    return up ? c : 9u - c;
  };
  auto digit = [&](const TextKey& k, unsigned pass) -> unsigned {
    if (pass == 0) return end_class(k);
    const std::uint64_t chunk = up ? k.prefix : ~k.prefix;
    return static_cast<unsigned>(chunk >> (8 * (pass - 1))) & 0xffu;
  };
  std::array<std::array<std::size_t, 256>, 9> counts{};
  for (const TextKey& k : keys) {
    for (unsigned pass = 0; pass < 9; ++pass) ++counts[pass][digit(k, pass)];
  }
  spare.resize(keys.size());
  std::span<TextKey> in = keys, out(spare.data(), keys.size());
  for (unsigned pass = 0; pass < 9; ++pass) {
    std::array<std::size_t, 256>& c = counts[pass];
    if (c[digit(in.front(), pass)] == in.size()) continue;
    std::size_t sum = 0;
    for (std::size_t& n : c) sum += std::exchange(n, sum);
    for (const TextKey& k : in) out[c[digit(k, pass)]++] = k;
    std::swap(in, out);
  }
  if (in.data() != keys.data()) std::copy(in.begin(), in.end(), keys.begin());
}

// Texts that share their first 8·depth bytes go in order by comparing whole 8-byte chunks, a
// round a chunk: far fewer byte comparisons than comparing the texts, which in a column share
// long beginnings ("The …", a series' name). Past a few rounds, or in small groups, the rest of
// the text is compared at once, which keeps many equal long texts from taking a round a chunk.
void sort_texts(std::span<TextKey> keys, std::string_view bytes, bool up) {
  constexpr std::size_t kChunkRounds = 4, kSmallGroup = 16, kRadixGroup = 256;
  std::vector<TextKey> spare = std::exchange(kept_sort_buffers().spare, {});
  struct Group {
    std::size_t begin, end, depth;
  };
  std::vector<Group> groups{{0, keys.size(), 0}};
  while (!groups.empty()) {
    const Group g = groups.back();
    groups.pop_back();
    const auto first = keys.begin() + static_cast<std::ptrdiff_t>(g.begin);
    const auto last = keys.begin() + static_cast<std::ptrdiff_t>(g.end);
    const std::size_t from = g.depth * 8;
    if (g.depth >= kChunkRounds || g.end - g.begin <= kSmallGroup) {
      std::sort(first, last, [&](const TextKey& a, const TextKey& b) {
        const int c = bytes.substr(a.offset + from, a.length - from)
                          .compare(bytes.substr(b.offset + from, b.length - from));
        if (c != 0) return up ? c < 0 : c > 0;
        return a.position < b.position;
      });
      continue;
    }
    for (auto it = first; it != last; ++it) it->prefix = chunk_of(bytes, *it, g.depth);
    // With equal chunks, a text that ends within this one is a beginning of the others.
    auto ended = [&](const TextKey& k) { return k.length <= from + 8 ? k.length : SIZE_MAX; };
    if (g.end - g.begin >= kRadixGroup) {
      radix_sort_chunks(std::span<TextKey>(first, last), from, up, spare);
    } else {
      std::sort(first, last, [&](const TextKey& a, const TextKey& b) {
        if (a.prefix != b.prefix) return up ? a.prefix < b.prefix : a.prefix > b.prefix;
        const std::size_t ea = ended(a), eb = ended(b);
        if (ea != eb) return up ? ea < eb : ea > eb;
        return a.position < b.position;
      });
    }
    for (std::size_t i = g.begin; i < g.end;) {
      std::size_t j = i + 1;
      while (j < g.end && keys[j].prefix == keys[i].prefix && ended(keys[j]) == SIZE_MAX &&
             ended(keys[i]) == SIZE_MAX) {
        ++j;
      }
      if (j - i > 1) groups.push_back({i, j, g.depth + 1});
      i = j;
    }
  }
  keep_buffer(spare, kept_sort_buffers().spare, kKeptSortKeys);
}

// Numbers sorted by their order words, 11 bits at a time from the lowest (a stable radix sort in
// six passes, the complement under a descending sort): equal values keep their input order in
// both directions, and no comparison branches. Digits that every key shares are skipped. The keys
// are the (order, position) pairs made as the values were read, so nothing is gathered after.
void sort_numbers(std::vector<SortKeyTable::NumberKey>& keys, bool up) {
  using NumberKey = SortKeyTable::NumberKey;
  constexpr std::size_t kRadixFrom = 256, kKeptItems = std::size_t{1} << 20;
  const std::uint64_t flip = up ? 0 : ~std::uint64_t{0};
  if (keys.size() < kRadixFrom) {
    std::sort(keys.begin(), keys.end(), [flip](const NumberKey& a, const NumberKey& b) {
      const std::uint64_t ka = a.order ^ flip, kb = b.order ^ flip;
      if (ka != kb) return ka < kb;
      return a.position < b.position;
    });
    return;
  }
  constexpr unsigned kBits = 11, kPasses = 6;
  constexpr std::size_t kDigits = std::size_t{1} << kBits;
  auto digit = [flip](const NumberKey& k, unsigned pass) {
    return static_cast<std::size_t>(((k.order ^ flip) >> (kBits * pass)) & (kDigits - 1));
  };
  // Kept between sorts: a fresh buffer this large comes from the system each time, page by page.
  thread_local std::vector<NumberKey> spare;
  spare.resize(keys.size());
  // Every digit's counts in one reading.
  std::vector<std::array<std::size_t, kDigits>> counts(kPasses);
  for (const NumberKey& k : keys) {
    for (unsigned pass = 0; pass < kPasses; ++pass) ++counts[pass][digit(k, pass)];
  }
  NumberKey* in = keys.data();
  NumberKey* out = spare.data();
  const std::size_t n = keys.size();
  for (unsigned pass = 0; pass < kPasses; ++pass) {
    std::array<std::size_t, kDigits>& c = counts[pass];
    if (c[digit(in[0], pass)] == n) continue;
    std::size_t sum = 0;
    for (std::size_t& d : c) sum += std::exchange(d, sum);
    for (std::size_t i = 0; i < n; ++i) out[c[digit(in[i], pass)]++] = in[i];
    std::swap(in, out);
  }
  if (in != keys.data()) keys.swap(spare);
  // Large lists give their room back rather than keep it.
  if (spare.capacity() > kKeptItems) spare = {};
}

}  // namespace

std::vector<std::size_t> SortKeyTable::take_order(SortDirection direction) {
  const bool up = direction == SortDirection::Ascending;
  // Equal keys keep their input order in both directions.
  sort_numbers(numbers_, up);
  sort_texts(texts_, bytes_, up);
  std::vector<std::size_t> order;
  order.reserve(count_);
  auto put_numbers = [&] {
    for (const NumberKey& k : numbers_) order.push_back(k.position);
  };
  auto put_texts = [&] {
    for (const TextKey& k : texts_) order.push_back(k.position);
  };
  if (up) {
    put_numbers();
    order.insert(order.end(), nans_.begin(), nans_.end());
    put_texts();
  } else {
    put_texts();
    order.insert(order.end(), nans_.begin(), nans_.end());
    put_numbers();
  }
  order.insert(order.end(), empties_.begin(), empties_.end());
  give_back_buffers();
  return order;
}

std::vector<std::size_t> sorted_positions(std::span<const std::optional<CellValue>> values,
                                          SortDirection direction) {
  SortKeyTable keys(values.size());
  for (const auto& v : values) keys.add(v ? &*v : nullptr);
  return keys.take_order(direction);
}

}  // namespace vorl::components
