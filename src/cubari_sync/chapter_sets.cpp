/*
 * Turns the loosely typed chapter list of a record into a sorted set of texts and back, so that
 * two records can be compared by plain vector equality. The same sorted form is produced from
 * library read marks, with the "ch-" prefix removed or added at the border. Doubles are mapped to
 * integers where an exact order or a defined conversion is needed, for picking the latest chapter
 * and for comparing timestamps.
 */
#include "src/cubari_sync/chapter_sets.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "base/json/json.h"
#include "base/text/chapter_number.h"
#include "base/text/white_space.h"

namespace velpra::cubari_sync {
namespace {

constexpr std::size_t kMaxIdBytes = 32;

// std::unique removes neighbouring duplicates, so the sort has to come first.
void sort_unique(ChapterSet& set) {
  std::sort(set.begin(), set.end());
  set.erase(std::unique(set.begin(), set.end()), set.end());
}

}  // namespace

std::int64_t total_order_key(double value) {
  // The arithmetic shift gives all ones for a negative value, and the unsigned shift then clears
  // the top bit of that mask. So -0.0 gets the key -1, just below the key 0 of +0.0, and positive
  // values keep their bits.
  auto bits = std::bit_cast<std::int64_t>(value);
  // Negative values: every bit but the sign flipped, so that larger magnitudes sort lower.
  return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

ChapterSet chapter_set_from_json(const payloads::CubariSeries& record) {
  ChapterSet set;
  for (const json::Value& entry : record.chapters) {
    std::string id;
    if (const std::string* text = entry.as_string()) {
      id = std::string(text::trim_white_space(*text));
    } else if (entry.as_number()) {
      id = json::write(entry);
    } else {
      continue;
    }
    // Measured after trimming, and in bytes rather than characters.
    if (id.empty() || id.size() > kMaxIdBytes) continue;
    set.push_back(std::move(id));
  }
  sort_unique(set);
  return set;
}

void write_chapter_set(payloads::CubariSeries& record, const ChapterSet& set) {
  record.chapters.clear();
  for (const std::string& id : set) record.chapters.emplace_back(id);
}

std::int64_t saturating_i64(double value) {
  // Must come first: NaN fails both range comparisons below, and casting it to an integer is
  // undefined.
  if (std::isnan(value)) return 0;
  // 2^63 is the first double beyond the range.
  if (value >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

bool records_equivalent(const payloads::CubariSeries& a, const payloads::CubariSeries& b) {
  return a.pinned == b.pinned && saturating_i64(a.timestamp) == saturating_i64(b.timestamp) &&
         chapter_set_from_json(a) == chapter_set_from_json(b);
}

ChapterSet record_chapter_ids(std::span<const records::ChapterId> read, bool numbered_chapters) {
  ChapterSet set;
  for (const records::ChapterId& id : read) {
    if (!numbered_chapters) {
      set.push_back(id.text);
    } else if (id.text.starts_with("ch-")) {
      set.push_back(id.text.substr(3));
    }
  }
  sort_unique(set);
  return set;
}

records::ChapterId library_chapter_id(std::string_view id, bool numbered_chapters) {
  return records::ChapterId{(numbered_chapters ? "ch-" : "") + std::string(id)};
}

HistoryChapter history_chapter_for_id(bool numbered_chapters, std::string_view id) {
  std::string label = text::parse_f64(id) ? "Ch. " + std::string(id) : std::string(id);
  return {library_chapter_id(id, numbered_chapters), std::move(label)};
}

std::string latest_chapter_id(std::span<const std::string> ids) {
  const std::string* best = nullptr;
  std::int64_t best_key = 0;
  for (const std::string& id : ids) {
    // Minus infinity lets an unreadable id win only over others of that same value.
    double value = text::parse_f64(id).value_or(-std::numeric_limits<double>::infinity());
    std::int64_t key = total_order_key(value);
    // Compares keys, not doubles, because NaN compares false with everything. The >= makes the
    // later of two equal values win.
    if (!best || key >= best_key) {
      best = &id;
      best_key = key;
    }
  }
  return best ? *best : std::string();
}

}  // namespace velpra::cubari_sync
