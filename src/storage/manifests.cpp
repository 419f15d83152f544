#include "src/storage/manifests.h"

#include <string>

#include "src/storage/chapter_lists.h"
#include "src/storage/local_sources.h"
#include "src/storage/try.h"

namespace velpra::storage {

std::expected<void, StorageError> save_series_manifest(LibraryDatabase& db,
                                                       const records::ParsedManifest& manifest,
                                                       std::int64_t updated_at) {
  return db.with_connection([&](Connection& c) {
    // One unit: a list cut short by a failure would make the next save record spurious
    // updates.
    return transaction(c, [&] { return save_series_manifest(c, manifest, updated_at); });
  });
}

std::expected<void, StorageError> save_series_manifest(Connection& c,
                                                       const records::ParsedManifest& manifest,
                                                       std::int64_t updated_at) {
  const std::string json = records::write_stored_manifest(manifest);
  const records::SeriesRef series = records::series_ref(manifest.manga);
  VELPRA_TRY(c.execute("INSERT INTO series_manifests (source_id, manga_id, manifest_json, updated_at) "
                       "VALUES (?1, ?2, ?3, ?4) ON CONFLICT(source_id, manga_id) DO UPDATE SET "
                       "manifest_json = excluded.manifest_json, updated_at = excluded.updated_at",
                       series.first.text, series.second.text, json, updated_at));
  // Before the chapter list is compared: a chapter that only changed its id is no new chapter.
  VELPRA_TRY(carry_local_chapter_ids(c, manifest));
  return replace_series_chapters(c, manifest, true, updated_at);
}

std::expected<std::optional<records::ParsedManifest>, StorageError> get_series_manifest(
    LibraryDatabase& db, const records::SeriesRef& series) {
  // Parsed after the lock is let go: a long chapter list takes longer to parse than to read.
  auto text = db.with_connection([&](Connection& c) { return stored_manifest_text(c, series); });
  if (!text) return std::unexpected(std::move(text.error()));
  if (!*text) return std::nullopt;
  auto manifest = records::parse_stored_manifest(**text);
  if (!manifest) return std::unexpected(json_error(manifest.error()));
  return std::move(*manifest);
}

std::expected<std::optional<std::string>, StorageError> stored_manifest_text(
    Connection& connection, const records::SeriesRef& series) {
  return connection.query_row<std::string>(
      "SELECT manifest_json FROM series_manifests WHERE source_id = ?1 AND manga_id = ?2",
      series.first.text, series.second.text);
}

}  // namespace velpra::storage
