#pragma once
// The chapters a Cubari series record marks read, as sets of chapter ids: how a record's list
// becomes a set and is written back, when two records carry the same reading state, and how
// record ids and library chapter ids map onto each other.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/payloads/cubari_series.h"
#include "src/records/ids.h"

namespace velpra::cubari_sync {

// Ascending by bytes, each once.
using ChapterSet = std::vector<std::string>;

// Strings trimmed, numbers as the JSON number prints (12, 12.5, 100.0), other entries, empty
// texts and texts over 32 bytes dropped; sorted and deduplicated.
ChapterSet chapter_set_from_json(const payloads::CubariSeries& record);

// Replaces the record's chapters by the set's ids as JSON strings.
void write_chapter_set(payloads::CubariSeries& record, const ChapterSet& set);

// The fraction dropped, values beyond the range held at its limits, NaN as 0.
std::int64_t saturating_i64(double value);

// Same chapter set, same pin, same timestamp cut to whole milliseconds.
bool records_equivalent(const payloads::CubariSeries& a, const payloads::CubariSeries& b);

// The record ids of a series' read chapters: with numbered chapters only "ch-" ids, without the
// prefix; otherwise every id. Sorted, each once, no length limit.
ChapterSet record_chapter_ids(std::span<const records::ChapterId> read, bool numbered_chapters);

// The library's id of a record chapter id: "ch-" + id with numbered chapters, else the id.
records::ChapterId library_chapter_id(std::string_view id, bool numbered_chapters);

struct HistoryChapter {
  records::ChapterId id;
  std::string label;  // "Ch. " + id when the id reads as a number, else the id
  friend bool operator==(const HistoryChapter&, const HistoryChapter&) = default;
};
HistoryChapter history_chapter_for_id(bool numbered_chapters, std::string_view id);

// A key whose integer order is the IEEE 754 total order of the doubles.
std::int64_t total_order_key(double value);

// The id of greatest value (read as a decimal number, unreadable ones as minus infinity, in IEEE
// total order); among equal values the later one. Empty for an empty list.
std::string latest_chapter_id(std::span<const std::string> ids);

}  // namespace velpra::cubari_sync
