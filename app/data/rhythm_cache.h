#pragma once
// The rhythm cache: the chapter lists of library series as their stored manifests gave them, each
// with the manifest's update time, so that a rhythms read decodes a manifest again only when it
// changed. One per app, from its first use to the end; the rhythms fetches share it across
// threads behind one lock, which a read holds for its whole run (a second read waits).

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/app/app.h"

namespace velpra::ui::data {

// A series: its source and its id at that source.
struct SeriesRef {
  std::string source;
  std::string manga;
  auto operator<=>(const SeriesRef&) const = default;
};

// A library series with the update time of its stored manifest (none: nothing stored).
struct ManifestTime {
  SeriesRef series;
  std::optional<std::int64_t> updated_at;
};

// Series of this source have no release rhythm.
inline constexpr std::string_view kLocalSource = "local";

template <class Chapters>
class RhythmCache {
 public:
  using ChaptersPtr = std::shared_ptr<const Chapters>;
  // A stored manifest's chapters: none when the series has none stored, or the failure's text.
  using ReadManifest =
      std::function<std::expected<std::optional<Chapters>, std::string>(const SeriesRef&)>;
  using SeriesChapters = std::vector<std::pair<SeriesRef, ChaptersPtr>>;

  // The library's series with their manifest times, or the failure's text.
  using ListLibrary = std::function<std::expected<std::vector<ManifestTime>, std::string>()>;

  // The chapter lists of the library's series in the given order, leaving out the source "local"
  // and series without a manifest time (their entries stay as they are). A manifest is read only
  // when its update time differs from the recorded one, and what it gave (nothing, when it is no
  // longer stored) is recorded with that time; series no longer given leave the cache. A failing
  // read ends the refresh with its text: what was recorded before it stays, nothing leaves.
  // `list` runs under the cache's lock too, so two refreshes never see the library apart.
  std::expected<SeriesChapters, std::string> refresh(const ListLibrary& list,
                                                     const ReadManifest& read);
  std::expected<SeriesChapters, std::string> refresh(const std::vector<ManifestTime>& library,
                                                     const ReadManifest& read) {
    return refresh([&] { return std::expected<std::vector<ManifestTime>, std::string>(library); },
                   read);
  }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
  }

 private:
  struct Cached {
    ChaptersPtr chapters;
    std::int64_t updated_at = 0;
  };

  mutable std::mutex mutex_;
  std::map<SeriesRef, Cached> entries_;
};

// The app's rhythm cache, created empty on first use and never replaced. UI thread.
template <class Chapters>
std::shared_ptr<RhythmCache<Chapters>> rhythm_cache(fw::App& app);

// ---------------------------------------------------------------------------------------------
// Implementation.

template <class Chapters>
auto RhythmCache<Chapters>::refresh(const ListLibrary& list, const ReadManifest& read)
    -> std::expected<SeriesChapters, std::string> {
  std::lock_guard lock(mutex_);
  auto library = list();
  if (!library) return std::unexpected(std::move(library.error()));
  SeriesChapters out;
  std::set<SeriesRef> seen;
  for (const auto& item : *library) {
    if (item.series.source == kLocalSource) continue;
    seen.insert(item.series);
    if (!item.updated_at) continue;
    auto cached = entries_.find(item.series);
    if (cached != entries_.end() && cached->second.updated_at == *item.updated_at) {
      out.emplace_back(item.series, cached->second.chapters);
      continue;
    }
    auto chapters = read(item.series);
    if (!chapters) return std::unexpected(std::move(chapters.error()));
    auto shared = std::make_shared<const Chapters>(*chapters ? std::move(**chapters) : Chapters{});
    entries_.insert_or_assign(item.series, Cached{shared, *item.updated_at});
    out.emplace_back(item.series, std::move(shared));
  }
  std::erase_if(entries_, [&](const auto& entry) { return !seen.contains(entry.first); });
  return out;
}

template <class Chapters>
struct RhythmCacheGlobal {
  std::shared_ptr<RhythmCache<Chapters>> cache;
};

template <class Chapters>
std::shared_ptr<RhythmCache<Chapters>> rhythm_cache(fw::App& app) {
  if (auto* global = app.try_global<RhythmCacheGlobal<Chapters>>()) return global->cache;
  auto cache = std::make_shared<RhythmCache<Chapters>>();
  app.set_global(RhythmCacheGlobal<Chapters>{cache});
  return cache;
}

}  // namespace velpra::ui::data
