/*
 * Keeps two tables that say where local series lie, local_series with one path and local_groups
 * with a folder and a series name, and moves stored rows when a local chapter's id changes. Paths
 * go in through stored_path_text and come out through path_of_stored_text, so callers handle real
 * paths and the tables hold text. The functions that take a LibraryDatabase get the connection
 * from with_connection and do their work inside that call. Those that take a Connection run on one
 * the caller already holds, so they can join a larger transaction.
 */
#include "src/storage/local_sources.h"

#include <fmt/format.h>

#include <array>
#include <unordered_set>

#include "base/text/utf8.h"
#include "src/storage/try.h"

namespace velpra::storage {
namespace {

constexpr std::string_view kEscapedPath = "file://";

// No row is an ordinary answer, an empty optional inside a successful result; the error side is
// left to a query that failed.
std::expected<std::optional<std::filesystem::path>, StorageError> series_path(Connection& c,
                                                                              std::string_view id) {
  VELPRA_TRY_ASSIGN(auto path,
                    c.query_row<std::string>("SELECT path FROM local_series WHERE id = ?1", id));
  if (!path) return std::nullopt;
  return path_of_stored_text(*path);
}

std::expected<void, StorageError> save_series(Connection& c, std::string_view id,
                                              const std::filesystem::path& path,
                                              std::int64_t added_at) {
  // The update names only path, so added_at counts for a new id alone: saved at 100 and again at
  // 300, the row still says 100.
  return as_void(
      c.execute("INSERT INTO local_series (id, path, added_at) VALUES (?1, ?2, ?3) "
                "ON CONFLICT(id) DO UPDATE SET path = excluded.path",
                id, stored_path_text(path), added_at));
}

}  // namespace

std::string stored_path_text(const std::filesystem::path& path) {
  const std::string& bytes = path.native();
  // A path that begins like the escaped form is escaped too, or it would read as another path.
  if (text::is_valid_utf8(bytes) && !bytes.starts_with(kEscapedPath)) return bytes;
  return std::string(kEscapedPath) + text::escape_ill_formed(bytes);
}

std::filesystem::path path_of_stored_text(std::string_view text) {
  // Text without the prefix is never unescaped, so "/books/100%41.cbz" keeps its "%41".
  if (!text.starts_with(kEscapedPath)) return std::filesystem::path(text);
  return std::filesystem::path(text::unescape_ill_formed(text.substr(kEscapedPath.size())));
}

std::expected<std::optional<std::filesystem::path>, StorageError> get_local_series_path(
    LibraryDatabase& db, std::string_view id) {
  return db.with_connection([&](Connection& c) { return series_path(c, id); });
}

std::expected<std::optional<LocalSource>, StorageError> find_local_source(LibraryDatabase& db,
                                                                          std::string_view id) {
  // Each table under a lock of its own: a save between the two readings is seen by the second.
  VELPRA_TRY_ASSIGN(auto path, get_local_series_path(db, id));
  if (path) return LocalSource{LocalSource::Series{std::move(*path)}};
  return db.with_connection(
      [&](Connection& c) -> std::expected<std::optional<LocalSource>, StorageError> {
        // The parentheses around the query keep the comma between its template arguments from
        // splitting the macro's arguments.
        VELPRA_TRY_ASSIGN(auto group,
                          (c.query_row<std::string, std::string>(
                              "SELECT folder, series FROM local_groups WHERE id = ?1", id)));
        if (!group) return std::nullopt;
        auto& [folder, series] = *group;
        // Only the folder is decoded; the series name is stored as it stands, and a "%" in it
        // means nothing special.
        return LocalSource{LocalSource::Group{path_of_stored_text(folder), std::move(series)}};
      });
}

std::expected<std::vector<std::pair<std::string, LocalSource>>, StorageError> list_local_sources(
    LibraryDatabase& db) {
  using Listing = std::vector<std::pair<std::string, LocalSource>>;
  // Both tables are read in one with_connection call, unlike in find_local_source. An id present
  // in both is listed twice, once for each table.
  return db.with_connection([](Connection& c) -> std::expected<Listing, StorageError> {
    VELPRA_TRY_ASSIGN(
        auto series, (c.query_list<std::string, std::string>("SELECT id, path FROM local_series")));
    VELPRA_TRY_ASSIGN(auto groups, (c.query_list<std::string, std::string, std::string>(
                                       "SELECT id, folder, series FROM local_groups")));
    Listing out;
    out.reserve(series.size() + groups.size());
    for (auto& [id, path] : series) {
      out.emplace_back(std::move(id), LocalSource{LocalSource::Series{path_of_stored_text(path)}});
    }
    for (auto& [id, folder, name] : groups) {
      out.emplace_back(std::move(id), LocalSource{LocalSource::Group{path_of_stored_text(folder),
                                                                     std::move(name)}});
    }
    return out;
  });
}

std::expected<void, StorageError> save_local_series(LibraryDatabase& db, std::string_view id,
                                                    const std::filesystem::path& path,
                                                    std::int64_t added_at) {
  return db.with_connection([&](Connection& c) { return save_series(c, id, path, added_at); });
}

std::expected<void, StorageError> save_local_source(LibraryDatabase& db, std::string_view id,
                                                    const LocalSource& source,
                                                    std::int64_t added_at) {
  // The type of c selects the Connection overload below; this is not a call of the function to
  // itself.
  return db.with_connection(
      [&](Connection& c) { return save_local_source(c, id, source, added_at); });
}

std::expected<void, StorageError> save_local_source(Connection& connection, std::string_view id,
                                                    const LocalSource& source,
                                                    std::int64_t added_at) {
  // A save touches the table of its own kind and leaves the other alone. An id saved under both
  // kinds has a row in each, and find_local_source then answers with the one-file path.
  if (const auto* series = std::get_if<LocalSource::Series>(&source.kind)) {
    return save_series(connection, id, series->path, added_at);
  }
  // The variant has two alternatives, so what is not a Series is a Group here. A third kind would
  // need a branch of its own before this line, as std::get throws on a mismatch.
  const auto& group = std::get<LocalSource::Group>(source.kind);
  return as_void(connection.execute(
      "INSERT INTO local_groups (id, folder, series, added_at) VALUES (?1, ?2, ?3, ?4) "
      "ON CONFLICT(id) DO UPDATE SET folder = excluded.folder, series = excluded.series",
      id, stored_path_text(group.folder), group.series, added_at));
}

std::expected<void, StorageError> carry_local_chapter_ids(LibraryDatabase& db,
                                                          const records::ParsedManifest& manifest) {
  return db.with_connection([&](Connection& c) {
    // One transaction spans the updates of every chapter and table, so that a failure part way
    // does not leave a chapter's history moved and its bookmarks behind.
    return transaction(c, [&] { return carry_local_chapter_ids(c, manifest); });
  });
}

std::expected<void, StorageError> carry_local_chapter_ids(Connection& connection,
                                                          const records::ParsedManifest& manifest) {
  const records::SeriesRef series = records::series_ref(manifest.manga);
  if (series.first.text != "local") return {};
  // A table keyed by the chapter keeps a row the new id has already.
  constexpr std::array<std::string_view, 7> kTables = {
      "read_chapters",   "page_bookmarks",   "downloads", "chapter_updates",
      "series_chapters", "reading_progress", "history"};
  std::unordered_set<std::string> ids;
  // The ids are gathered before any row moves, because the chapter that owns an old id may come
  // later in the manifest than the one that would take it.
  for (const records::Chapter& chapter : manifest.chapters) ids.insert(chapter.id.text);
  std::unordered_set<std::string> carried;
  for (const records::Chapter& chapter : manifest.chapters) {
    const std::string bytes = text::name_bytes(chapter.id.text);
    // Equal bytes mean the id holds no escaped byte, so it never had a different lossy form.
    if (bytes == chapter.id.text) continue;
    // Rebuilds the former id from the name's bytes: "Ch %FF" stands for "Ch \xFF", which becomes
    // "Ch " and U+FFFD.
    std::string old_id = text::to_valid_utf8(bytes);
    // "Ch %FF" and "Ch %FE" share one old id; the first insert succeeds and the second chapter is
    // skipped. If the manifest also lists a chapter whose id is that very text, neither takes its
    // rows.
    if (ids.contains(old_id) || !carried.insert(old_id).second) continue;
    for (const std::string_view table : kTables) {
      // A table name cannot be a bound parameter, so it is formatted in from the fixed list above,
      // while the ids stay bound. OR IGNORE leaves an old row in place where the new id would
      // break a unique key, instead of failing the whole move.
      VELPRA_TRY(connection.execute(
          fmt::format("UPDATE OR IGNORE {} SET chapter_id = ?3 WHERE source_id = 'local' AND "
                      "manga_id = ?1 AND chapter_id = ?2",
                      table),
          series.second.text, old_id, chapter.id.text));
    }
  }
  return {};
}

}  // namespace velpra::storage
