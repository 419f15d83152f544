/*
 * Names, writes and reads the sync documents for reading stats, shelves and devices. Stat rows are
 * split by day into windows with rows_by_window, and each window's document is named by device and
 * window number. On the way back stats_rows_to_apply parses that name and keeps only the rows that
 * fit it. The document functions put the body in the versioned envelope, the record writers and
 * parse_shelves_record handle the bare body. Both rest on the field tables here and the codecs at
 * the end.
 */
#include "src/sync/own_documents.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <tuple>

#include "src/crypto/sha256.h"
#include "base/json/codec.h"
#include "src/records/debug_text.h"
#include "src/sync/document_envelope.h"

namespace velpra::sync {
namespace {

using json::Absence;

// Every key of a body may be absent and takes its default then.
constexpr json::Field kStatRowFields[] = {
    json::field<&StatRow::source>("source", Absence::Default),
    json::field<&StatRow::manga>("manga", Absence::Default),
    json::field<&StatRow::day>("day", Absence::Default),
    json::field<&StatRow::seconds>("seconds", Absence::Default),
    json::field<&StatRow::pages>("pages", Absence::Default),
    json::field<&StatRow::chapters>("chapters", Absence::Default),
};
constexpr json::Record<StatRow> kStatRow{.name = "StatRow", .fields = kStatRowFields};

constexpr json::Field kStatsFields[] = {
    json::field<&StatsRecord::device>("device", Absence::Default),
    json::field<&StatsRecord::rows>("rows", Absence::Default),
};
constexpr json::Record<StatsRecord> kStats{.name = "StatsRecord", .fields = kStatsFields};

constexpr json::Field kShelvesFields[] = {
    json::field<&ShelvesRecord::shelves>("shelves", Absence::Default),
};
constexpr json::Record<ShelvesRecord> kShelves{.name = "ShelvesRecord", .fields = kShelvesFields};

constexpr json::Field kDeviceFields[] = {
    json::field<&DeviceRecord::name>("name", Absence::Default),
    json::field<&DeviceRecord::platform>("platform", Absence::Default),
};
constexpr json::Record<DeviceRecord> kDevice{.name = "DeviceRecord", .fields = kDeviceFields};


// Unlike std::isalnum this does not depend on the locale and is defined for negative char values,
// so UTF-8 bytes are simply refused.
bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Takes 128 bits so that the caller can multiply first and clamp afterwards, without overflow in
// between.
std::int64_t clamp_to_i64(__int128 value) {
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  return value < kMin ? kMin : value > kMax ? kMax : static_cast<std::int64_t>(value);
}

}  // namespace

// The 0x1F byte marks where the source id ends. Without it "ab" with "c" and "a" with "bc" would
// hash the same bytes and share one document. Changing the separator or the order would give every
// series a new name.
std::string series_document_name(std::string_view source_id, std::string_view manga_id) {
  std::string bytes;
  bytes.reserve(source_id.size() + 1 + manga_id.size());
  bytes += source_id;
  bytes += '\x1f';
  bytes += manga_id;
  return "series/" + crypto::sha256_hex(bytes);
}

std::string device_document_name(std::string_view device_id) {
  return "devices/" + std::string(device_id);
}

// Rounds down where C++ division rounds toward zero. Day -1 gives q = 0 with a remainder and so
// lands in window -1; without the correction the days just before and after 0 would share window
// 0. A negative day that divides evenly keeps its q.
std::int64_t stats_window(std::int64_t day) {
  const std::int64_t q = day / kStatsWindowDays;
  return (day % kStatsWindowDays != 0 && day < 0) ? q - 1 : q;
}

// The inverse of stats_window: the first and last day of the window, both included. The product is
// taken in 128 bits because a window parsed from a document name can be as large as 64 bits allow.
// A window that is only partly in range is cut at the end of the range.
DayRange stats_window_days(std::int64_t window) {
  const __int128 first = static_cast<__int128>(window) * kStatsWindowDays;
  const __int128 last = first + kStatsWindowDays - 1;
  // A window wholly past an end of the 64-bit range holds no day: first comes after last.
  if (first > std::numeric_limits<std::int64_t>::max() ||
      last < std::numeric_limits<std::int64_t>::min()) {
    // A test for day >= 1 and day <= 0 holds for no day, so stats_rows_to_apply needs no special
    // case.
    return {1, 0};
  }
  return {clamp_to_i64(first), clamp_to_i64(last)};
}

std::string stats_document_name(std::string_view device_id, std::int64_t window) {
  std::string name = "stats/";
  name += device_id;
  name += '-';
  name += std::to_string(window);
  return name;
}

// Expects the name without its folder: with "stats/" in front, the slash would make the device
// part fail. "abc-12" gives device "abc" and window 12.
std::optional<StatsDocumentName> parse_stats_document_name(std::string_view part) {
  const auto dash = part.rfind('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::string_view device = part.substr(0, dash);
  std::string_view window = part.substr(dash + 1);
  // Letters and digits only, so an accepted device never holds a dash and the split at the last
  // one is unambiguous.
  if (device.empty() || device.size() > 64 || !std::ranges::all_of(device, is_ascii_alnum)) {
    return std::nullopt;
  }
  // std::from_chars takes no plus sign, so one is removed here; "abc-+12" and "abc-12" name the
  // same window.
  if (window.starts_with('+')) window.remove_prefix(1);
  if (window.empty() || !std::ranges::all_of(window, [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::int64_t number = 0;
  const auto [end, ec] = std::from_chars(window.data(), window.data() + window.size(), number);
  // Only digits are left by now, so what fails here is a number past the 64-bit range, such as
  // 9223372036854775808.
  if (ec != std::errc() || end != window.data() + window.size()) return std::nullopt;
  return StatsDocumentName{std::string(device), number};
}

// The map yields the windows in ascending order. Within each, rows are sorted by day, source and
// manga, so the result does not depend on the input order, except that rows equal in all three
// keep theirs.
std::map<std::int64_t, std::vector<StatRow>> rows_by_window(std::span<const StatRow> rows) {
  std::map<std::int64_t, std::vector<StatRow>> windows;
  for (const auto& row : rows) windows[stats_window(row.day)].push_back(row);
  for (auto& [window, list] : windows) {
    std::ranges::stable_sort(list, [](const StatRow& a, const StatRow& b) {
      return std::tie(a.day, a.source, a.manga) < std::tie(b.day, b.source, b.manga);
    });
  }
  return windows;
}

// Writes a key and its array but no braces, so the caller must have an object open. The
// StatsRecord codec below uses it for its "rows".
void write_stat_rows(json::Writer& out, std::span<const StatRow> rows) {
  out.key("rows");
  out.begin_array();
  for (const StatRow& row : rows) json::Codec<StatRow>::write(out, row);
  out.end_array();
}

// The text begins {"v":1,"device": and goes on with the body, the envelope key first.
std::string write_stats_document(std::string_view device_id, std::span<const StatRow> rows) {
  return detail::write_document(StatsRecord{std::string(device_id), {rows.begin(), rows.end()}});
}

// The same body as in write_stats_document but without "v", so read_stats_document does not take
// it.
std::string write_stats_record(std::string_view device_id, std::span<const StatRow> rows) {
  return json::write(StatsRecord{std::string(device_id), {rows.begin(), rows.end()}});
}

std::expected<Versioned<StatsRecord>, json::Error> read_stats_document(std::string_view text) {
  return detail::read_document<StatsRecord>(text);
}

// Empty when the name does not parse, the document does not apply, or the device in the body is
// not the one in the name. Rows of days outside the window are dropped one by one without refusing
// the document. A result with no rows is still a result, so the caller can tell an empty window
// from a document to ignore.
std::optional<StatsWindowRows> stats_rows_to_apply(std::string_view name_part,
                                                   const Versioned<StatsRecord>& document) {
  const auto name = parse_stats_document_name(name_part);
  // The name is tested first because the last comparison reads through it.
  if (!name || !applies(document) || document.body.device != name->device) return std::nullopt;
  StatsWindowRows out{name->device, name->window, stats_window_days(name->window), {}};
  for (const auto& row : document.body.rows) {
    if (row.day >= out.days.first && row.day <= out.days.last) out.rows.push_back(row);
  }
  return out;
}

std::string write_shelves_document(std::span<const std::string> shelves) {
  return detail::write_document(ShelvesRecord{{shelves.begin(), shelves.end()}});
}

std::string write_shelves_record(std::span<const std::string> shelves) {
  return json::write(ShelvesRecord{{shelves.begin(), shelves.end()}});
}

std::expected<Versioned<ShelvesRecord>, json::Error> read_shelves_document(std::string_view text) {
  return detail::read_document<ShelvesRecord>(text);
}

// Reads the bare form that write_shelves_record gives, so there is no version to return.
std::expected<ShelvesRecord, json::Error> parse_shelves_record(std::string_view text) {
  return json::read<ShelvesRecord>(text);
}

std::string write_device_document(std::string_view name, std::string_view platform) {
  return detail::write_document(DeviceRecord{std::string(name), std::string(platform)});
}

std::string write_device_record(std::string_view name, std::string_view platform) {
  return json::write(DeviceRecord{std::string(name), std::string(platform)});
}

std::expected<Versioned<DeviceRecord>, json::Error> read_device_document(std::string_view text) {
  return detail::read_document<DeviceRecord>(text);
}

// The text is built up in the string handed to DebugStruct, so finish has to run before it is
// returned.
std::string debug_text(const StatRow& row) {
  std::string out;
  records::DebugStruct(out, "StatRow")
      .field("source", row.source)
      .field("manga", row.manga)
      .field("day", row.day)
      .field("seconds", row.seconds)
      .field("pages", row.pages)
      .field("chapters", row.chapters)
      .finish();
  return out;
}

std::string debug_text(const StatsRecord& record) {
  std::string out;
  records::DebugStruct(out, "StatsRecord")
      .field("device", record.device)
      .field("rows", record.rows)
      .finish();
  return out;
}

std::string debug_text(const ShelvesRecord& record) {
  std::string out;
  records::DebugStruct(out, "ShelvesRecord").field("shelves", record.shelves).finish();
  return out;
}

std::string debug_text(const DeviceRecord& record) {
  std::string out;
  records::DebugStruct(out, "DeviceRecord")
      .field("name", record.name)
      .field("platform", record.platform)
      .finish();
  return out;
}

}  // namespace velpra::sync

// The field tables are local to this source file, so the codecs that use them have to be defined
// here too.
VELPRA_JSON_DEFINE_CODEC(velpra::sync::StatRow, velpra::sync::kStatRow)
// The body is written through the field writer of "rows".
static_assert(velpra::json::detail::belongs(velpra::sync::kStats));
// Reading goes by the field table, so a missing "device" or "rows" takes its default instead of
// failing.
bool velpra::json::Codec<velpra::sync::StatsRecord>::read(Reader& in, sync::StatsRecord& out) {
  return sync::kStats.read(in, out);
}
// Written by hand, unlike read: a field added to kStatsFields is read at once but not written
// until it is added here too. The key "rows" is written by write_stat_rows, so writing it here as
// well would repeat it.
void velpra::json::Codec<velpra::sync::StatsRecord>::write(Writer& out,
                                                           const sync::StatsRecord& value) {
  out.begin_object();
  out.key("device");
  out.string(value.device);
  sync::write_stat_rows(out, value.rows);
  out.end_object();
}
VELPRA_JSON_DEFINE_CODEC(velpra::sync::ShelvesRecord, velpra::sync::kShelves)
VELPRA_JSON_DEFINE_CODEC(velpra::sync::DeviceRecord, velpra::sync::kDevice)
