#pragma once
// A generated library for the benchmarks: series on three sources with library rows (or history
// rows), chapter lists of 40, half of them half read, positions, some chapter updates, and one
// series in ten linked with its neighbour as copies of one title.

#include <fmt/format.h>
#include <malloc.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/url/url.h"
#include "src/records/manga.h"
#include "src/storage/database.h"
#include "src/storage/library.h"
#include "src/storage/sql.h"

namespace velpra::bench {

inline constexpr int kChaptersPerSeries = 40;
inline constexpr const char* kSources[] = {"mangadex", "cubari-proxy:imgur", "weebcentral"};

inline records::Manga series_record(const char* source, int i) {
  records::Manga m;
  m.id = records::MangaId{fmt::format("series-{:06}", i)};
  m.title = fmt::format("{} Chronicles of the Long Road, volume {}", "Ascending"[i % 9], i);
  m.description = std::string(240, 'd');
  m.authors = {fmt::format("Author {}", i % 97)};
  m.artists = {fmt::format("Artist {}", i % 89)};
  m.cover = *url::parse(fmt::format("https://uploads.example.org/covers/{}.jpg", i));
  m.attribution.source = records::SourceId{source};
  m.attribution.source_name = source;
  m.attribution.original_url = *url::parse(fmt::format("https://example.org/title/{}", i));
  return m;
}

inline std::string chapter_id(const char* source, int n) {
  const std::string_view s = source;
  if (s == "mangadex") return fmt::format("ch-{}", n);
  if (s.starts_with("cubari-proxy:")) return fmt::format("{}", n);
  return fmt::format("w-{:04}-{}", n, n * 7919 % 1000);
}

// `count` series on three sources, with library rows (or history rows), chapter lists of 40,
// half of them half read, positions, some chapter updates, and one series in ten linked with
// its neighbour as copies of one title.
inline std::expected<void, storage::StorageError> fill_library(storage::Connection& c, int count,
                                                             bool history) {
  // Each statement frees and takes back the heap's top; trimming it every time costs the fill
  // minutes of page faults.
  ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
  ::mallopt(M_TOP_PAD, 16 << 20);
  auto library = c.prepare(
      "INSERT INTO library (source_id, manga_id, title, cover_url, manga_json, status, favorite, "
      "pinned, added_at, last_read_at) VALUES (?1, ?2, ?3, ?4, ?5, 'reading', 0, ?6, ?7, ?8)");
  auto visit = c.prepare("INSERT INTO history VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  auto chapter = c.prepare("INSERT INTO series_chapters VALUES (?1, ?2, ?3, ?4)");
  auto read = c.prepare("INSERT INTO read_chapters VALUES (?1, ?2, ?3, ?4)");
  auto position = c.prepare("INSERT INTO reading_progress VALUES (?1, ?2, ?3, 4, 20, ?4, '')");
  auto update = c.prepare(
      "INSERT INTO chapter_updates (source_id, manga_id, chapter_id, number, found_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5)");
  auto link = c.prepare(
      "INSERT INTO series_links (source_id, manga_id, title_id, preferred, manga_json) "
      "VALUES (?1, ?2, ?3, ?4, ?5)");
  if (!library || !visit || !chapter || !read || !position || !update || !link) {
    return std::unexpected(storage::sql_error("prepare"));
  }
  for (int i = 0; i < count; ++i) {
    const char* source = kSources[i % 3];
    const records::Manga m = series_record(source, i);
    const std::string json = records::manga_to_json(m);
    const std::string& id = m.id.text;
    const std::int64_t at = 1'700'000'000 + (i * 7919) % 5'000'000;
    auto done =
        history ? visit->execute(source, id, json, chapter_id(source, 3), "Ch. 3", i % 50 == 0, at)
                : library->execute(source, id, m.title, m.cover->href(), json, i % 40 == 0,
                                   at - 1000, at);
    if (!done) return std::unexpected(done.error());
    for (int n = 1; n <= kChaptersPerSeries; ++n) {
      const std::string cid = chapter_id(source, n);
      if (auto ok = chapter->execute(source, id, cid, fmt::format("{}", n)); !ok) {
        return std::unexpected(ok.error());
      }
      if (i % 2 == 0 && n <= kChaptersPerSeries / 2) {
        if (auto ok = read->execute(source, id, cid, at - n); !ok)
          return std::unexpected(ok.error());
      }
    }
    if (auto ok = position->execute(source, id, chapter_id(source, 3), at); !ok) {
      return std::unexpected(ok.error());
    }
    if (i % 4 == 0) {
      if (auto ok = update->execute(source, id, chapter_id(source, kChaptersPerSeries), "40", at);
          !ok) {
        return std::unexpected(ok.error());
      }
    }
    if (i % 20 < 2 && i + 1 - i % 20 < count) {
      if (auto ok = link->execute(source, id, i / 20 + 1, i % 20 == 0, json); !ok) {
        return std::unexpected(ok.error());
      }
    }
  }
  return {};
}

// A library database "velpra.sqlite3" in `folder` filled with `count` series of library rows,
// with the chapter counts an earlier session of the program saved in it; none when it cannot be
// made.
inline std::shared_ptr<storage::LibraryDatabase> open_generated_library(
    const std::filesystem::path& folder, int count) {
  auto opened = storage::open_library_database(folder / "velpra.sqlite3");
  if (!opened) return nullptr;
  auto db = std::make_shared<storage::LibraryDatabase>(std::move(*opened));
  auto filled = db->with_connection([&](storage::Connection& c) {
    return storage::transaction(c, [&]() -> std::expected<void, storage::StorageError> {
      if (auto done = fill_library(c, count, false); !done) return done;
      return storage::count_library_chapters(c);
    });
  });
  if (!filled) return nullptr;
  return db;
}

}  // namespace velpra::bench
