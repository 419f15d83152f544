#pragma once
// Pages of a table's body rows: how many there are, which rows a page shows, and the key whose
// change sends a paginated table back to its first page.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/hash/siphash.h"
#include "ui-library/components/collections/table_values.h"
#include "ui-library/components/data_table/column_sort.h"

namespace vorl::components {

struct TablePagination {
  std::uint64_t page = 0;
  std::uint64_t page_size = 10;  // 0 counts as 1
  friend bool operator==(const TablePagination&, const TablePagination&) = default;
};

// The page size in use: 0 reads as 1.
std::uint64_t effective_page_size(const TablePagination& p);
// Pages for `rows` body rows: at least 1.
std::uint64_t page_count(std::uint64_t rows, std::uint64_t page_size);

// The body positions [start, end) that `page` shows, saturating instead of overflowing.
struct PageRange {
  std::uint64_t start = 0, end = 0;
  friend bool operator==(const PageRange&, const PageRange&) = default;
};
PageRange page_range(std::uint64_t rows, const TablePagination& p);

// The page a render shows and the correction it asks the owner for, if any.
struct PageClamp {
  TablePagination shown;
  std::optional<TablePagination> target;  // present when the page lies beyond the last one
};
PageClamp clamp_page(std::uint64_t rows, const TablePagination& p);

// What a change of sends a paginated table back to page 0.
struct PageResetKey {
  velpra::text::SharedString search;
  std::optional<ColumnSort> sort;
  TableColumnFilters filters;
  std::uint64_t rows_hash = 0;
};
// Field by field; a NaN filter value never equals, so such keys always differ.
bool same_page_reset_key(const PageResetKey& a, const PageResetKey& b);

// Builds the rows hash from numbers and texts fed in order: SipHash-1-3 under the zero key of the
// words fed, each as its 8 bytes least significant first. A table handed 10,000 fresh rows every
// render hashes them all each time, and each word is one round in a chain, so the fewer words a
// row makes, the sooner it is hashed: a short text is one word with its length, and a value is fed
// as the words it is kept in, its kind in their tag. What is fed in tells where it ends (each
// list's count and each text's length come first). Everything is inlined, so that a hasher held in
// a local keeps its state in registers.
#define VORL_HASH_INLINE [[gnu::always_inline]] inline
class RowsHasher {
 public:
  RowsHasher() = default;
  explicit RowsHasher(const velpra::hash::SipWords13& sip) : sip_(sip) {}
  VORL_HASH_INLINE void add_u64(std::uint64_t v) { sip_.write(v); }
  // A number as its bit pattern.
  VORL_HASH_INLINE void add_f64(double v) { sip_.write(std::bit_cast<std::uint64_t>(v)); }
  VORL_HASH_INLINE void add_text(std::string_view text) { text_words(sip_, text); }
  VORL_HASH_INLINE void add_bool(bool v) { add_u64(v ? 1 : 0); }
  template <std::size_t N>
  VORL_HASH_INLINE void add_packed(const PackedText<N>& t) {
    packed_words(sip_, t);
  }
  // A row's value under its column.
  VORL_HASH_INLINE void add_entry(const ColumnKey& column, const CellValue& v) {
    entry_words(sip_, column, v);
  }
  std::uint64_t finish() const { return sip_.finish(); }
  const velpra::hash::SipWords13& sip() const { return sip_; }

  // The words `add_text`, `add_packed` and `add_entry` feed, handed to `out.write(word)`: for a
  // pass that feeds two chains kept in its own locals.
  //
  // A text as words: up to 7 bytes in one word, the length in its top byte; a longer text as a
  // word of its length with the top bit set, then whole words and its last 1 to 7 bytes
  // zero-padded. Each form reads back to one text, so no field can run into the next.
  template <class Out>
  VORL_HASH_INLINE static void text_words(Out& out, std::string_view text) {
    const std::size_t n = text.size();
    if (n < 8) {
      out.write(tail_word(text.data(), n) | (std::uint64_t{n} << 56));
      return;
    }
    out.write((std::uint64_t{n} << 8) | (std::uint64_t{1} << 63));
    const char* p = text.data();
    std::size_t left = n;
    for (; left >= 8; p += 8, left -= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      out.write(w);
    }
    if (left > 0) out.write(tail_word(p, left));
  }
  // A packed text as the words it is kept in: in place, first the word the text ends in with the
  // tag (length, kind) as its top byte, then the words before it; in a block, first a word of the
  // tag and length, then the block's words. The first word tells how many follow, so no part can
  // run into the next, and a text in place is read with no load of variable length.
  template <class Out, std::size_t N>
  VORL_HASH_INLINE static void packed_words(Out& out, const PackedText<N>& t) {
    const std::uint64_t tag = t.tag();
    if ((tag & PackedText<N>::kBlock) == 0) [[likely]] {
      // The words before the one the text ends in, written out: a text in place ends in one of
      // its few words, and a loop's tests cost more than its turns.
      const std::size_t end_word = (tag & PackedText<N>::kLengthBits) / 8;
      out.write(t.word(end_word) | (tag << 56));
      if (end_word > 0) out.write(t.word(0));
      if constexpr (PackedText<N>::kWords > 2) {
        if (end_word > 1) out.write(t.word(1));
      }
      if constexpr (PackedText<N>::kWords > 3) {
        if (end_word > 2) out.write(t.word(2));
      }
      return;
    }
    const std::size_t n = t.size();
    out.write((tag << 56) | n);
    for (std::size_t i = 0; i < (n + 7) / 8; ++i) out.write(t.block_word(i));
  }
  template <class Out>
  VORL_HASH_INLINE static void entry_words(Out& out, const ColumnKey& column, const CellValue& v) {
    packed_words(out, column);
    packed_words(out, v.packed());
  }

 private:
  // Bytes p[0..n) (n < 8) as the low bytes of a word, the rest zero, without a copy of variable
  // length (a call of its own): two loads that overlap, or one byte.
  VORL_HASH_INLINE static std::uint64_t tail_word(const char* p, std::size_t n) {
    if (n >= 4) {
      std::uint32_t low, high;
      std::memcpy(&low, p, 4);
      std::memcpy(&high, p + n - 4, 4);  // overlaps `low` with the same bytes below 8
      return low | (std::uint64_t{high} << (8 * (n - 4)));
    }
    if (n >= 2) {
      std::uint16_t low, high;
      std::memcpy(&low, p, 2);
      std::memcpy(&high, p + n - 2, 2);  // the same bytes as `low` where they overlap
      return low | (std::uint64_t{high} << (8 * (n - 2)));
    }
    return n == 0 ? 0 : std::uint64_t{static_cast<unsigned char>(p[0])};
  }
  velpra::hash::SipWords13 sip_;
};

// Hashes rows given directly: the count, then each row's key, disabled flag, values and
// children, in preorder (each list's count before its rows). `visit(row, top_level)` is called for
// each row as it is hashed, so that what else a caller reads of every row is read in the same pass.
// Where some row has children, `walk` (if given) receives the rows in preorder.
template <class List, class Visit>
void hash_row_list(RowsHasher& out, List& rows, Visit&& visit,
                   std::vector<std::remove_reference_t<decltype(rows[0])>*>* walk) {
  using Row = std::remove_reference_t<decltype(rows[0])>;
  // A row's children count is its last word, so hashing the rows in preorder is hashing each
  // list's count before its rows. The top-level rows are hashed in order up to the first with
  // children; from there the tree is walked flat first, so that the values of the rows ahead can
  // be asked for across its lists, which hold ten rows or so.
  //
  // Two chains in locals: a row's own fields and even values into `h`, its odd values into `odd`,
  // so that the chains' rounds overlap. Held in memory, each state would be stored and loaded
  // again around every read of a text, whose bytes could alias it. Gives where it stopped: `n`, or
  // with `flat` the first row with children.
  auto hash_rows = [&visit](RowsHasher& h_kept, RowsHasher& odd_kept, std::size_t at, std::size_t n,
                            auto row_at, auto top_level, bool flat) {
    // The chains' counts of words share one number, so that the loop holds one register fewer:
    // the main chain's in the low bits, the odd chain's modulo 32 (all the hash reads of it) in
    // the top five.
    constexpr int kOddShift = 59;
    constexpr std::uint64_t kMainWords = (std::uint64_t{1} << kOddShift) - 1;
    struct Chain {
      velpra::hash::SipState s;
      std::uint64_t& words;
      std::uint64_t step;
      VORL_HASH_INLINE void write(std::uint64_t word) {
        s.compress13(word);
        words += step;
      }
    };
    std::uint64_t words = h_kept.sip().words() + (odd_kept.sip().words() << kOddShift);
    Chain h{h_kept.sip().state(), words, 1};
    Chain odd{odd_kept.sip().state(), words, std::uint64_t{1} << kOddShift};
    for (; at < n; ++at) {
      // The rows' values and their long texts sit in blocks of their own: they are asked for a few
      // rows ahead so that the waits for memory overlap. The words of the row that point to its
      // values are asked for further ahead still: in a tree the rows are reached through the walk,
      // scattered over their lists, and a row not yet read held up the request for its values.
      constexpr std::size_t kAhead = 8;
      if (at + 2 * kAhead < n) {
        // What the pass reads of a row: its first 120 bytes.
        const char* row = reinterpret_cast<const char*>(&row_at(at + 2 * kAhead));
        __builtin_prefetch(row);
        __builtin_prefetch(row + 64);
        __builtin_prefetch(row + 119);
      }
      if (at + kAhead < n) {
        const auto& values = row_at(at + kAhead).values;
        const char* block = reinterpret_cast<const char*>(values.data());
        for (std::size_t b = 0; b < values.size() * sizeof(values[0]); b += 64)
          __builtin_prefetch(block + b);
      }
      if (at + kAhead / 2 < n) {
        // A text in a block of its own; one kept in place came with the values.
        for (const auto& [column, value] : row_at(at + kAhead / 2).values) {
          if (value.packed().in_block()) __builtin_prefetch(value.packed().data());
        }
      }
      Row& r = row_at(at);
      if (flat && !r.children.empty()) break;
      visit(r, top_level(r));
      RowsHasher::text_words(h, r.key);
      h.write((r.values.size() << 1) | (r.disabled ? 1 : 0));
      const std::size_t count = r.values.size();
      std::size_t i = 0;
      for (; i + 1 < count; i += 2) {
        RowsHasher::entry_words(h, r.values[i].first, r.values[i].second);
        RowsHasher::entry_words(odd, r.values[i + 1].first, r.values[i + 1].second);
      }
      if (i < count) RowsHasher::entry_words(h, r.values[i].first, r.values[i].second);
      h.write(r.children.size());
    }
    h_kept = RowsHasher(velpra::hash::SipWords13(h.s, words & kMainWords));
    odd_kept = RowsHasher(velpra::hash::SipWords13(odd.s, words >> kOddShift));
    return at;
  };
  RowsHasher h = out;
  RowsHasher odd;
  h.add_u64(rows.size());
  const std::size_t flat_end = hash_rows(
      h, odd, 0, rows.size(), [&](std::size_t at) -> Row& { return rows[at]; },
      [](const Row&) { return true; }, true);
  if (flat_end < rows.size()) {
    std::vector<Row*> order;
    order.reserve(rows.size());
    for (std::size_t i = 0; i < flat_end; ++i) order.push_back(&rows[i]);
    std::vector<std::pair<Row*, Row*>> lists;  // each list's next row and its end
    lists.emplace_back(rows.data() + flat_end, rows.data() + rows.size());
    while (!lists.empty()) {
      auto& [next, last] = lists.back();
      if (next == last) {
        lists.pop_back();
        continue;
      }
      Row& r = *next++;
      order.push_back(&r);
      if (!r.children.empty()) {
        // The next sibling's children are reached only after this row's subtree: their words
        // that the walk reads are asked for now.
        if (next != last) {
          for (const Row& c : next->children) __builtin_prefetch(&c.children);
        }
        lists.emplace_back(r.children.data(), r.children.data() + r.children.size());
      }
    }
    const std::less<const Row*> before;
    const Row* first = rows.data();
    const Row* end = first + rows.size();
    (void)hash_rows(
        h, odd, flat_end, order.size(), [&](std::size_t at) -> Row& { return *order[at]; },
        [&](const Row& r) { return !before(&r, first) && before(&r, end); }, false);
    if (walk) *walk = std::move(order);
  }
  h.add_u64(odd.finish());
  out = h;
}

template <class Row>
void hash_row_list(RowsHasher& out, const std::vector<Row>& rows) {
  hash_row_list(
      out, rows, [](const Row&, bool) {}, nullptr);
}

#undef VORL_HASH_INLINE

}  // namespace vorl::components
