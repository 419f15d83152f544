#include "src/storage/read_marks.h"

#include <fmt/format.h>

#include <string>
#include <vector>

#include "src/storage/chapter_lists.h"
#include "src/storage/links/series_links.h"
#include "src/storage/try.h"

namespace velpra::storage {
namespace {

constexpr std::string_view kDeleteMark =
    "DELETE FROM read_chapters WHERE source_id = ?1 AND manga_id = ?2 AND chapter_id = ?3";
constexpr std::string_view kInsertMark =
    "INSERT INTO read_chapters (source_id, manga_id, chapter_id, read_at) "
    "VALUES (?1, ?2, ?3, ?4) ON CONFLICT DO NOTHING";

// Marks go in statements of this many rows, the rest one by one: each statement's own work (its
// start and end, and the savepoint it takes as its triggers may abort it) then falls on many
// rows, where a series of thousands of read chapters paid it for each.
constexpr std::size_t kMarksPerInsert = 64;

// The insert of kMarksPerInsert marks of one series: ?1 source, ?2 series, ?3 time, then the
// chapter ids in order.
const std::string& insert_marks_sql() {
  static const std::string sql = [] {
    std::string text =
        "INSERT INTO read_chapters (source_id, manga_id, chapter_id, read_at) VALUES ";
    for (std::size_t i = 0; i < kMarksPerInsert; ++i) {
      text += fmt::format("{}(?1, ?2, ?{}, ?3)", i == 0 ? "" : ", ", i + 4);
    }
    return text + " ON CONFLICT DO NOTHING";
  }();
  return sql;
}

}  // namespace

std::expected<void, StorageError> set_chapter_read(LibraryDatabase& db,
                                                   const records::SeriesRef& series,
                                                   std::span<const records::ChapterId> chapters,
                                                   bool read, std::int64_t read_at) {
  return db.with_connection([&](Connection& c) {
    return transaction(c, [&]() -> std::expected<void, StorageError> {
      if (read) return mark_chapters_read(c, series, chapters, read_at);
      VELPRA_TRY_ASSIGN(auto remove, c.prepare(kDeleteMark));
      for (const records::ChapterId& chapter : chapters) {
        VELPRA_TRY(remove.execute(series.first.text, series.second.text, chapter.text));
      }
      return unmark_linked_reads(c, series, chapters);
    });
  });
}

std::expected<void, StorageError> mark_chapters_read(Connection& connection,
                                                     const records::SeriesRef& series,
                                                     std::span<const records::ChapterId> chapters,
                                                     std::int64_t read_at) {
  std::size_t done = 0;
  if (chapters.size() >= kMarksPerInsert) {
    VELPRA_TRY_ASSIGN(auto batch, connection.prepare(insert_marks_sql()));
    std::vector<Param> values(3 + kMarksPerInsert);
    values[0] = to_param(series.first.text);
    values[1] = to_param(series.second.text);
    values[2] = to_param(read_at);
    for (; chapters.size() - done >= kMarksPerInsert; done += kMarksPerInsert) {
      for (std::size_t i = 0; i < kMarksPerInsert; ++i) {
        values[3 + i] = to_param(chapters[done + i].text);
      }
      batch.reset();
      VELPRA_TRY(batch.bind(values));
      VELPRA_TRY(batch.step());
    }
  }
  if (done == chapters.size()) return {};
  VELPRA_TRY_ASSIGN(auto insert, connection.prepare(kInsertMark));
  for (const records::ChapterId& chapter : chapters.subspan(done)) {
    VELPRA_TRY(insert.execute(series.first.text, series.second.text, chapter.text, read_at));
  }
  return {};
}

std::expected<void, StorageError> unmark_linked_reads(
    Connection& connection, const records::SeriesRef& series,
    std::span<const records::ChapterId> chapters) {
  VELPRA_TRY_ASSIGN(const auto copies, linked_keys(connection, series));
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
      const auto id = translate_chapter_id(there, number);
      if (!id) continue;
      VELPRA_TRY(connection.execute(kDeleteMark, copy.first.text, copy.second.text, *id));
    }
  }
  return {};
}

}  // namespace velpra::storage
