#pragma once
// The application's own sync documents in the user's remoteStorage account, below "velpra/v1/":
// their names, and the records of the reading-time, shelf-list and device documents. Every
// document is one JSON object whose key "v" (the format version, 1) comes first, followed by its
// body's keys. The series documents are in series_document.h.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/json.h"

namespace velpra::sync {

// Where the documents live in the account; a document's name is its path below it.
inline constexpr std::string_view kOwnSyncFolder = "velpra/v1/";
// The format version this system writes, and the only one it applies.
inline constexpr std::uint32_t kDocumentVersion = 1;
// The platform this system writes into its device document.
inline constexpr std::string_view kThisPlatform = "linux";

// A document as read: its "v" and its body. Readers take "v" wherever it stands, require it
// (an integer 0 to 4294967295, given once) and read the body from the other entries; a body key
// given twice fails, absent keys take their defaults, unknown ones are dropped.
template <class Body>
struct Versioned {
  std::uint32_t version = 0;
  Body body;
};

// Only documents of this system's format version are applied; others read but are left alone.
template <class Body>
bool applies(const Versioned<Body>& document) {
  return document.version == kDocumentVersion;
}

// "series/" and the SHA-256 of the source id, the byte 0x1F and the manga id, in lower-case
// hexadecimal. The separator keeps ("ab", "c") and ("a", "bc") apart.
std::string series_document_name(std::string_view source_id, std::string_view manga_id);

// The shelf-list document's name.
inline constexpr std::string_view kShelvesDocumentName = "shelves";

// "devices/" followed by the device id.
std::string device_document_name(std::string_view device_id);

// Reading time travels in windows of 91 days: day d lies in window floor(d / 91).
inline constexpr std::int64_t kStatsWindowDays = 91;
std::int64_t stats_window(std::int64_t day);

// The days of a window, both included: 91·w to 91·w + 90, the part of them within the 64-bit
// range; for a window that holds no such day, first > last.
struct DayRange {
  std::int64_t first = 0;
  std::int64_t last = 0;
  friend bool operator==(const DayRange&, const DayRange&) = default;
};
DayRange stats_window_days(std::int64_t window);

// "stats/", the device id, "-" and the window in decimal.
std::string stats_document_name(std::string_view device_id, std::int64_t window);

// The device id and window of a name's part after "stats/": split at the last "-"; the id must be
// 1 to 64 ASCII letters and digits, the window one or more ASCII digits after an optional "+",
// within the signed 64-bit range. None otherwise.
struct StatsDocumentName {
  std::string device;
  std::int64_t window = 0;
  friend bool operator==(const StatsDocumentName&, const StatsDocumentName&) = default;
};
std::optional<StatsDocumentName> parse_stats_document_name(std::string_view part);

// One series on one day of one device's reading time.
struct StatRow {
  std::string source;
  std::string manga;
  std::int64_t day = 0;
  std::uint64_t seconds = 0;
  std::uint64_t pages = 0;
  std::uint64_t chapters = 0;  // chapters finished that day
  friend bool operator==(const StatRow&, const StatRow&) = default;
};

// The body of a reading-time document: all rows of one device in one window.
struct StatsRecord {
  std::string device;  // must equal the id in the document's name
  std::vector<StatRow> rows;
  friend bool operator==(const StatsRecord&, const StatsRecord&) = default;
};

// A device's rows grouped by window, each window's rows ordered by day, source id, manga id.
// Windows without rows are absent: no document is written for them.
std::map<std::int64_t, std::vector<StatRow>> rows_by_window(std::span<const StatRow> rows);

// The body of the shelf-list document: every shelf name in the user's order, repeats kept.
struct ShelvesRecord {
  std::vector<std::string> shelves;
  friend bool operator==(const ShelvesRecord&, const ShelvesRecord&) = default;
};

// The body of a device document.
struct DeviceRecord {
  std::string name;
  std::string platform;
  friend bool operator==(const DeviceRecord&, const DeviceRecord&) = default;
};

// Reading-time documents: "v" first (documents only), then "device" and "rows", every key
// always written, no whitespace. A row may also be read from an array of its six values.
std::string write_stats_document(std::string_view device_id, std::span<const StatRow> rows);
// The field writer of "rows": the key and the array of rows, into the body being written.
void write_stat_rows(json::Writer& out, std::span<const StatRow> rows);
std::string write_stats_record(std::string_view device_id, std::span<const StatRow> rows);
std::expected<Versioned<StatsRecord>, json::Error> read_stats_document(std::string_view text);

// What a fetched reading-time document stands for: the complete reading time of one device in
// one window. None when it must be ignored: its name (the part after "stats/") does not parse,
// its "v" is not 1, or its "device" differs from the name's. Rows outside the window are dropped.
struct StatsWindowRows {
  std::string device;
  std::int64_t window = 0;
  DayRange days;
  std::vector<StatRow> rows;
  friend bool operator==(const StatsWindowRows&, const StatsWindowRows&) = default;
};
std::optional<StatsWindowRows> stats_rows_to_apply(std::string_view name_part,
                                                   const Versioned<StatsRecord>& document);

// The shelf-list document and its local copy (the body without "v").
std::string write_shelves_document(std::span<const std::string> shelves);
std::string write_shelves_record(std::span<const std::string> shelves);
std::expected<Versioned<ShelvesRecord>, json::Error> read_shelves_document(std::string_view text);
std::expected<ShelvesRecord, json::Error> parse_shelves_record(std::string_view text);

// The device document and its local copy.
std::string write_device_document(std::string_view name, std::string_view platform);
std::string write_device_record(std::string_view name, std::string_view platform);
std::expected<Versioned<DeviceRecord>, json::Error> read_device_document(std::string_view text);

std::string debug_text(const StatRow& row);
std::string debug_text(const StatsRecord& record);
std::string debug_text(const ShelvesRecord& record);
std::string debug_text(const DeviceRecord& record);

}  // namespace velpra::sync

VELPRA_JSON_CODEC(velpra::sync::StatRow);
VELPRA_JSON_CODEC(velpra::sync::StatsRecord);
VELPRA_JSON_CODEC(velpra::sync::ShelvesRecord);
VELPRA_JSON_CODEC(velpra::sync::DeviceRecord);
