/*
 * Keeps the series_chapters rows in step with manifests and turns chapter ids into numbers and
 * back. A replacement reads the earlier ids, swaps the rows and hands those ids to
 * record_chapter_updates, which compares them with the new rows. Lookups search an index loaded
 * from the same rows and fall back on the source's id rule for what is not stored. The writing
 * functions return at the first failing statement and leave what was already written to the
 * caller's transaction.
 */
#include "src/storage/chapter_lists.h"

#include <limits>
#include <unordered_set>

#include "src/storage/try.h"
#include "base/text/chapter_number.h"

namespace velpra::storage {
namespace {

// 60 days in seconds, 5184000, so found times have to be in seconds too.
constexpr std::int64_t kUpdateLifetime = std::int64_t{60} * 86400;

// The oldest found time an update may have and still be kept, saturating at the clock's limit.
std::int64_t prune_before(std::int64_t found_at) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  // The test adds to the minimum, which cannot overflow, before anything is subtracted;
  // subtracting first would overflow for a found_at near the minimum. A found_at of 10000001 gives
  // 4816001.
  return found_at < kMin + kUpdateLifetime ? kMin : found_at - kUpdateLifetime;
}

}  // namespace

ChapterNumbers empty_chapter_numbers(const records::SeriesRef& series) {
  const std::string_view source_id = series.first.text;
  ChapterNumbers index;
  // At most one of the two flags is set, since they test for different source ids. Any other
  // source leaves both false, and its unstored chapters then have no number and no translation.
  index.mangadex_ids = source_id == "mangadex";
  index.numeric_ids = source_id == "guya" || source_id == "cubari-manifest" ||
                      source_id.starts_with("cubari-proxy:");
  return index;
}

std::expected<ChapterNumbers, StorageError> load_chapter_numbers(Connection& connection,
                                                                 const records::SeriesRef& series) {
  const std::string_view source_id = series.first.text;
  const std::string_view manga_id = series.second.text;
  ChapterNumbers index = empty_chapter_numbers(series);
  // The row order matters: chapter_for keeps the first chapter it meets for each number.
  VELPRA_TRY_ASSIGN(auto rows, (connection.query_list<std::string, std::string>(
                                   "SELECT chapter_id, number FROM series_chapters "
                                   "WHERE source_id = ?1 AND manga_id = ?2 ORDER BY rowid",
                                   source_id, manga_id)));
  for (auto& [chapter, number] : rows) {
    // This line copies both texts and must come before the next, which moves them away. Rows c1
    // and c2, both numbered "1", give chapter_for "1" to c1, while number_of holds both ids.
    index.chapter_for.try_emplace(number, chapter);
    index.number_of.insert_or_assign(std::move(chapter), std::move(number));
  }
  return index;
}

std::optional<std::string> chapter_number_of(const ChapterNumbers& index,
                                             std::string_view chapter_id) {
  // A stored number wins over the id rule, because a stored id need not follow the rule: "uuid-1"
  // on MangaDex can have the number "3".
  if (const auto stored = index.number_of.find(chapter_id); stored != index.number_of.end()) {
    return stored->second;
  }
  if (index.mangadex_ids) {
    // An id without the prefix has no number here, even when it would read as one: "12.5" gives
    // none, "ch-12.5" gives "12.5".
    if (!chapter_id.starts_with("ch-")) return std::nullopt;
    return text::canonical_chapter_number(chapter_id.substr(3));
  }
  if (index.numeric_ids) return text::canonical_chapter_number(chapter_id);
  return std::nullopt;
}

std::expected<std::optional<std::string>, StorageError> chapter_number_in(
    Connection& connection, const records::SeriesRef& series, std::string_view chapter_id) {
  VELPRA_TRY_ASSIGN(auto stored, connection.query_row<std::string>(
                                     "SELECT number FROM series_chapters "
                                     "WHERE source_id = ?1 AND manga_id = ?2 AND chapter_id = ?3",
                                     series.first.text, series.second.text, chapter_id));
  if (stored) return std::move(*stored);
  // An index with empty maps leaves just the source's id rule to answer, so this agrees with a
  // lookup in the fully loaded index.
  return chapter_number_of(empty_chapter_numbers(series), chapter_id);
}

std::optional<std::string> translate_chapter_id(const ChapterNumbers& index,
                                                std::string_view number) {
  // The number is looked up as given, so it has to be canonical already: "4.0" misses a stored "4"
  // and on MangaDex would become "ch-4.0".
  if (const auto stored = index.chapter_for.find(number); stored != index.chapter_for.end()) {
    return stored->second;
  }
  if (index.mangadex_ids) return "ch-" + std::string(number);
  if (index.numeric_ids) return std::string(number);
  return std::nullopt;
}

std::expected<void, StorageError> record_chapter_updates(Connection& connection,
                                                         const records::SeriesRef& series,
                                                         std::span<const std::string> earlier_ids,
                                                         std::int64_t found_at) {
  // Without this return, the first saved list of a series would turn its whole backlog into
  // updates.
  if (earlier_ids.empty()) return {};
  const std::string_view source_id = series.first.text;
  const std::string_view manga_id = series.second.text;
  VELPRA_TRY_ASSIGN(const bool followed,
                    connection.exists("SELECT 1 FROM library WHERE source_id = ?1 AND "
                                      "manga_id = ?2 AND status != 'dropped'",
                                      source_id, manga_id));
  // Leaving here skips the pruning below as well, so saving a series that is not followed deletes
  // no updates.
  if (!followed) return {};
  VELPRA_TRY_ASSIGN(auto current, (connection.query_list<std::string, std::string>(
                                      "SELECT chapter_id, number FROM series_chapters "
                                      "WHERE source_id = ?1 AND manga_id = ?2",
                                      source_id, manga_id)));
  // The set holds views into the caller's strings, so earlier_ids must stay unchanged until the
  // loop is done.
  const std::unordered_set<std::string_view> before(earlier_ids.begin(), earlier_ids.end());
  VELPRA_TRY_ASSIGN(
      auto insert,
      connection.prepare("INSERT OR IGNORE INTO chapter_updates "
                         "(source_id, manga_id, chapter_id, number, found_at) "
                         "SELECT ?1, ?2, ?3, ?4, ?5 WHERE NOT EXISTS (SELECT 1 FROM read_chapters "
                         "WHERE source_id = ?1 AND manga_id = ?2 AND chapter_id = ?3)"));
  for (const auto& [chapter, number] : current) {
    if (before.contains(chapter)) continue;
    VELPRA_TRY(insert.execute(source_id, manga_id, chapter, number, found_at));
  }
  // The bound is strict, so an update exactly 60 days old stays, and the rows just inserted at
  // found_at survive their own pruning.
  return as_void(connection.execute("DELETE FROM chapter_updates WHERE found_at < ?1",
                                    prune_before(found_at)));
}

std::expected<void, StorageError> replace_series_chapters(Connection& connection,
                                                          const records::ParsedManifest& manifest,
                                                          bool record_updates,
                                                          std::int64_t found_at) {
  const records::SeriesRef series = records::series_ref(manifest.manga);
  const std::string_view source_id = series.first.text;
  const std::string_view manga_id = series.second.text;
  // The ids have to be read before the delete, as afterwards nothing tells which chapters the list
  // had.
  VELPRA_TRY_ASSIGN(auto earlier,
                    connection.query_list<std::string>("SELECT chapter_id FROM series_chapters "
                                                       "WHERE source_id = ?1 AND manga_id = ?2",
                                                       source_id, manga_id));
  VELPRA_TRY(connection.execute(
      "DELETE FROM series_chapters WHERE source_id = ?1 AND manga_id = ?2", source_id, manga_id));
  VELPRA_TRY_ASSIGN(auto insert, connection.prepare("INSERT OR IGNORE INTO series_chapters "
                                                    "(source_id, manga_id, chapter_id, number) "
                                                    "VALUES (?1, ?2, ?3, ?4)"));
  for (const records::Chapter& chapter : manifest.chapters) {
    const auto number = text::canonical_chapter_number(chapter.number);
    // Without a row the chapter cannot become an update either, since updates are drawn from the
    // stored rows. If a later manifest gives it a readable number, it counts as new then.
    if (!number) continue;
    VELPRA_TRY(insert.execute(source_id, manga_id, chapter.id.text, *number));
  }
  if (!record_updates) return {};
  return record_chapter_updates(connection, series, earlier, found_at);
}

std::expected<void, StorageError> rebuild_chapter_lists_from_manifests(Connection& connection) {
  // All texts first: the replacements write while the listing would still be stepping.
  VELPRA_TRY_ASSIGN(const auto texts, connection.query_list<std::string>(
                                          "SELECT manifest_json FROM series_manifests"));
  for (const std::string& text : texts) {
    const auto manifest = records::parse_stored_manifest(text);
    // Passing over happens before any delete, so rows the series already has stay as they are.
    if (!manifest) continue;
    // The found time 0 is never used, because recording is off.
    VELPRA_TRY(replace_series_chapters(connection, *manifest, false, 0));
  }
  return {};
}

std::expected<std::unordered_set<records::ChapterId>, StorageError> read_chapter_ids(
    Connection& connection, const records::SeriesRef& series) {
  VELPRA_TRY_ASSIGN(auto ids,
                    connection.query_list<std::string>("SELECT chapter_id FROM read_chapters "
                                                       "WHERE source_id = ?1 AND manga_id = ?2",
                                                       series.first.text, series.second.text));
  std::unordered_set<records::ChapterId> out;
  out.reserve(ids.size());
  // Each text is moved out of the list, which is not read again.
  for (std::string& id : ids) out.insert(records::ChapterId{std::move(id)});
  return out;
}

}  // namespace velpra::storage
