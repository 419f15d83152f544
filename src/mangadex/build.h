#pragma once
// MangaDex's answers turned into the library's records: series, chapters of a feed, page
// addresses, the MyAnimeList link and followed series.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/payloads/mangadex.h"
#include "src/records/manga.h"
#include "src/records/manifest.h"
#include "base/url/url.h"

namespace velpra::mangadex {

inline constexpr std::string_view kSourceId = "mangadex";
inline constexpr std::string_view kSourceName = "MangaDex";

// Where MangaDex lives; tests point these at the loopback server.
struct Hosts {
  std::string api = "https://api.mangadex.org";
  std::string auth = "https://auth.mangadex.org";
  std::string site = "https://mangadex.org";
  std::string covers = "https://uploads.mangadex.org";
};

// The series: title and description picked "en", then "ja-ro", then any (a blank pick counts as
// none; the title then tries each alternative-title map in order, else "Untitled"), authors and
// artists by name in relationship order, the first cover file, the format from the "long strip"
// tag or the original language, attributed to MangaDex with its page "/title/" + id.
records::Manga manga_from_entity(const payloads::MangaEntity& entity, const Hosts& hosts);

// The chapters of a feed, in feed order: chapters that are external, unavailable or without
// pages are left out; a chapter whose number reads as a number already kept (same canonical
// number) adds its group to that chapter; the rest sorted by number (unreadable last), ties by id.
// A numbered chapter's id is "ch-" + its canonical number; others keep the MangaDex chapter id.
// Each group's pages are the MangaDex chapter id, looked up when the chapter opens.
std::vector<records::Chapter> chapters_from_feed(std::span<const payloads::ChapterEntity> feed);

// The page addresses of an image-server answer: full quality, else reduced quality.
std::expected<std::vector<url::Url>, std::string> page_urls(const payloads::AtHomeResponse& answer);
inline constexpr std::string_view kNoPagesText = "MangaDex returned no readable page files";

// The MyAnimeList id in the series' links: a decimal text (trimmed, optional "+") or a
// non-negative integer; 0 and anything else give none.
std::optional<std::uint64_t> mal_id_from_links(const payloads::MangaAttributes& attributes);

enum class FollowStatus { None, Reading, Planned, Completed, OnHold, Dropped };
FollowStatus follow_status(std::string_view word);

struct FollowedSeries {
  records::Manga manga;
  bool adult = false;  // rated "erotica" or "pornographic"
  FollowStatus status = FollowStatus::None;
};

bool is_adult_rating(const std::optional<std::string>& rating);

}  // namespace velpra::mangadex
