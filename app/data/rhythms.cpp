#include "app/data/rhythms.h"

#include "src/storage/chapter_updates.h"
#include "src/storage/manifests.h"

namespace velpra::ui::data {

DataResult<records::Rhythms> fetch_rhythms(storage::LibraryDatabase& db, ReleaseCache& cache,
                                           std::int64_t now) {
  auto updates = storage::list_all_chapter_updates(db);
  if (!updates) return std::unexpected(storage::display(updates.error()));
  // The library is listed under the cache's lock, so a fetch running beside this one cannot
  // refresh the cache from an older listing in between. The series' records are read only for
  // those that have a rhythm.
  std::vector<storage::LibraryManifestRow> rows;
  auto chapters = cache.refresh(
      [&]() -> std::expected<std::vector<ManifestTime>, std::string> {
        auto listed = storage::list_library_manifest_rows(db);
        if (!listed) return std::unexpected(storage::display(listed.error()));
        rows = std::move(*listed);
        std::vector<ManifestTime> stored;
        stored.reserve(rows.size());
        for (const auto& row : rows) {
          stored.push_back(
              {{row.series.first.text, row.series.second.text}, row.manifest_updated_at});
        }
        return stored;
      },
      [&](const SeriesRef& series) -> std::expected<std::optional<ReleaseTimes>, std::string> {
        auto manifest = storage::get_series_manifest(
            db, {records::SourceId{series.source}, records::MangaId{series.manga}});
        if (!manifest) return std::unexpected(storage::display(manifest.error()));
        if (!*manifest) return std::nullopt;
        return records::chapter_release_times((*manifest)->chapters);
      });
  if (!chapters) return std::unexpected(std::move(chapters.error()));
  // The cache answers in the order it was asked, leaving out series without a manifest time.
  std::size_t next = 0;
  records::Rhythms out;
  static const ReleaseTimes kNone;
  for (const auto& row : rows) {
    const records::SeriesRef& key = row.series;
    const ReleaseTimes* times = &kNone;
    if (next < chapters->size() && (*chapters)[next].first.source == key.first.text &&
        (*chapters)[next].first.manga == key.second.text) {
      times = (*chapters)[next++].second.get();
    }
    const auto series_updates = updates->find(key);
    const std::span<const records::ChapterTime> found_times =
        series_updates == updates->end()
            ? std::span<const records::ChapterTime>()
            : std::span<const records::ChapterTime>(series_updates->second);
    auto rhythm = records::estimate_rhythm(key.first.text, *times, found_times, now);
    if (!rhythm) continue;
    auto manga = storage::read_library_record(row);
    if (!manga) return std::unexpected(storage::display(manga.error()));
    if (rhythm->stalled) out.stalled.push_back(key);
    out.series.push_back({std::move(*manga), *rhythm});
  }
  return out;
}

}  // namespace velpra::ui::data
