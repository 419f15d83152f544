/*
 * Writes and deletes read marks chapter by chapter with prepared statements, inside one
 * transaction. set_chapter_read holds the lock for the whole call and, when marking unread, hands
 * its connection to unmark_linked_reads. The linked marks are thus removed in the same
 * transaction, and a failure there also brings back the series' own marks.
 */
#include "src/storage/read_marks.h"

#include <string>
#include <vector>

#include "src/storage/chapter_lists.h"
#include "src/storage/links/series_links.h"
#include "src/storage/try.h"

namespace velpra::storage {
namespace {

constexpr std::string_view kDeleteMark =
    "DELETE FROM read_chapters WHERE source_id = ?1 AND manga_id = ?2 AND chapter_id = ?3";
// A chapter listed twice is no error: the second insert meets the first row and does nothing.
constexpr std::string_view kInsertMark =
    "INSERT INTO read_chapters (source_id, manga_id, chapter_id, read_at) "
    "VALUES (?1, ?2, ?3, ?4) ON CONFLICT DO NOTHING";

}  // namespace

std::expected<void, StorageError> set_chapter_read(LibraryDatabase& db,
                                                   const records::SeriesRef& series,
                                                   std::span<const records::ChapterId> chapters,
                                                   bool read, std::int64_t read_at) {
  return db.with_connection([&](Connection& c) {
    return transaction(c, [&]() -> std::expected<void, StorageError> {
      VELPRA_TRY_ASSIGN(auto insert, c.prepare(kInsertMark));
      VELPRA_TRY_ASSIGN(auto remove, c.prepare(kDeleteMark));
      for (const records::ChapterId& chapter : chapters) {
        if (read) {
          VELPRA_TRY(insert.execute(series.first.text, series.second.text, chapter.text, read_at));
        } else {
          VELPRA_TRY(remove.execute(series.first.text, series.second.text, chapter.text));
        }
      }
      if (read) return {};
      return unmark_linked_reads(c, series, chapters);
    });
  });
}

std::expected<void, StorageError> unmark_linked_reads(
    Connection& connection, const records::SeriesRef& series,
    std::span<const records::ChapterId> chapters) {
  VELPRA_TRY_ASSIGN(const auto copies, linked_keys(connection, series));
  // The list includes the series itself, so fewer than two entries means there is no other copy to
  // clear.
  if (copies.size() < 2) return {};
  VELPRA_TRY_ASSIGN(const ChapterNumbers here, load_chapter_numbers(connection, series));
  std::vector<std::string> numbers;
  for (const records::ChapterId& chapter : chapters) {
    if (auto number = chapter_number_of(here, chapter.text)) numbers.push_back(std::move(*number));
  }
  for (const records::SeriesRef& copy : copies) {
    if (copy == series) continue;
    VELPRA_TRY_ASSIGN(const ChapterNumbers there, load_chapter_numbers(connection, copy));
    for (const std::string& number : numbers) {
      // The id is translated from the number, not looked up among the marks, so the delete may
      // match no row. That counts as success.
      const auto id = translate_chapter_id(there, number);
      if (!id) continue;
      VELPRA_TRY(connection.execute(kDeleteMark, copy.first.text, copy.second.text, *id));
    }
  }
  return {};
}

}  // namespace velpra::storage
