#pragma once
// Scanlator-site answers turned into the library's records: series with their chapters in number
// order, and chapter pages in page order.

#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "src/payloads/scanlator.h"
#include "src/records/manifest.h"
#include "src/scanlators/site.h"
#include "src/sources/source_error.h"

namespace velpra::scanlators {

// Where unreadable chapter numbers go: after every readable finite number.
inline constexpr double kUnreadableChapterNumber = 1.7976931348623157e308;

using records::sort_chapters_by_number;

// A Guya series: chapters keyed by number (id and number both the key), each group's pages as
// image addresses under the site's media folder; groups named by the series' group table (the
// id when it has none); the latest release time as publication time.
records::ParsedManifest series_from_guya(const ScanlatorSite& site, std::string_view slug,
                                         const payloads::GuyaSeries& series);

// A Ma series with its chapters: id the decimal chapter id, number written without a fraction
// when whole, else the shortest decimal that reads back. Each group of a chapter is a path to
// its page list (the chapter id), fetched when the chapter opens; a chapter that names no group
// is under the site's name.
records::ParsedManifest series_from_ma(const ScanlatorSite& site, const payloads::MaSeries& series,
                                       std::span<const payloads::MaChapter> chapters);

// Orders a chapter's pages by page number; pages of one number keep their order.
void sort_pages_by_number(std::vector<payloads::MaPage>& pages);

// The pages of a Ma chapter, sorted by page number (stable); image links resolve against the
// site's root, and one that is not a valid address fails the list.
std::expected<std::vector<records::Page>, sources::SourceError> pages_from_ma(
    const ScanlatorSite& site, std::vector<payloads::MaPage> pages);

}  // namespace velpra::scanlators
