/*
 * Lists the reading history with one row for each linked title, pinned rows first and newer rows
 * before older ones. The first row met stands for its title, and the title's other copies are then
 * marked as seen so that their rows are skipped.
 */
#include "src/storage/links/linked_series_rows.h"

#include <set>

#include "src/storage/links/series_links.h"
#include "src/storage/row_readers.h"
#include "src/storage/try.h"

namespace velpra::storage {
namespace {

// The order also picks the row that represents a title: a copy pinned at time 1 wins over an
// unpinned copy at time 300, and keeps time 1. The columns must match the type list and the
// bindings below.
constexpr std::string_view kRows =
    "SELECT source_id, manga_id, manga_json, chapter_id, chapter_label, pinned, updated_at "
    "FROM history ORDER BY pinned DESC, updated_at DESC";

}  // namespace

std::expected<std::vector<LinkedSeriesRow>, StorageError> query_linked_series(LibraryDatabase& db,
                                                                             std::int64_t limit) {
  return db.with_connection(
      [&](Connection& c) -> std::expected<std::vector<LinkedSeriesRow>, StorageError> {
        VELPRA_TRY_ASSIGN(auto rows, (c.query_list<std::string, std::string, std::string,
                                                   std::string, std::string, bool, std::int64_t>(
                                         kRows)));
        std::vector<LinkedSeriesRow> out;
        std::set<records::SeriesRef> seen;
        for (auto& [source, id, json, chapter, label, pinned, updated] : rows) {
          // The limit counts titles, not rows, so it cannot move into the SQL. A limit of zero or
          // less gives an empty list.
          if (static_cast<std::int64_t>(out.size()) >= limit) break;
          records::SeriesRef key{records::SourceId{std::move(source)}, records::MangaId{std::move(id)}};
          if (seen.contains(key)) continue;
          VELPRA_TRY_ASSIGN(auto group, linked_keys(c, key));
          for (auto& member : group) seen.insert(std::move(member));
          // Covers a group that does not contain the key itself, and must run before key is moved
          // from below.
          seen.insert(key);
          // An unreadable record fails the whole call, but skipped copies and rows past the limit
          // are not decoded.
          VELPRA_TRY_ASSIGN(auto manga, read_manga_json(json));
          out.push_back({std::move(key), std::move(manga), records::ChapterId{std::move(chapter)},
                         std::move(label), pinned, updated});
        }
        return out;
      });
}

}  // namespace velpra::storage
