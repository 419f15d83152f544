/*
 * Converts the series, chapters and pages a scanlator site sends into the library's own records.
 * Guya chapters carry their file names, so their page addresses are built at once. Ma chapters
 * only store their id under each group, and `pages_from_ma` later turns the separately fetched
 * page list into addresses. Both series builders collect the chapters first and sort them by
 * number at the end.
 */
#include "src/scanlators/series.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "src/net/title_text.h"
#include "src/sources/guya_pages.h"
#include "base/text/float_text.h"

namespace velpra::scanlators {
namespace {

// A string volume is kept as written, and a number is printed according to how it was stored, so
// integers do not pass through a double. A value of another kind, such as a list, reaches the last
// return and counts as no volume.
std::optional<std::string> volume_text(const std::optional<json::Value>& volume) {
  if (!volume) return std::nullopt;
  if (const auto* text = volume->as_string()) return *text;
  if (const auto* number = volume->as_number()) {
    switch (number->kind) {
      case json::Number::Kind::Unsigned:
        return std::to_string(number->unsigned_value);
      case json::Number::Kind::Negative:
        return std::to_string(number->negative_value);
      case json::Number::Kind::Float:
        return text::plain_decimal(number->float_value);
    }
  }
  return std::nullopt;
}

// Takes the latest finite time among the groups, cut to whole seconds: 50, 100.9 and a NaN give
// 100. With no usable time the result is empty, so a real time of 0 stays distinct from an unknown
// one.
std::optional<std::int64_t> latest_release(const std::unordered_map<std::string, double>& dates) {
  std::optional<double> latest;
  for (const auto& [group, stamp] : dates) {
    if (std::isfinite(stamp) && (!latest || stamp > *latest)) latest = stamp;
  }
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  // A time beyond the integer range is dropped here, not clamped, and the check also keeps the
  // cast below defined.
  if (!latest || *latest >= kLimit || *latest <= -kLimit) return std::nullopt;
  return static_cast<std::int64_t>(*latest);
}

}  // namespace

// The slug comes from the caller, and both the reader link and the page addresses are built from
// it.
records::ParsedManifest series_from_guya(const ScanlatorSite& site, std::string_view slug,
                                         const payloads::GuyaSeries& series) {
  records::ParsedManifest out;
  out.manga = scanlator_reader_url(
      site, slug, series.title,
      series.description ? net::decode_html_entities(*series.description) : std::string(),
      trimmed_text_list(series.author), trimmed_text_list(series.artist), series.cover);
  for (const auto& [key, chapter] : series.chapters) {
    records::Chapter c{.id = {key},
                       .number = key,
                       .title = chapter.title.value_or(""),
                       .volume = volume_text(chapter.volume),
                       .groups = {},
                       .published_at_unix = latest_release(chapter.release_date)};
    for (const auto& [group, files] : chapter.groups) {
      const sources::GuyaChapterFolder where{
          .slug = slug, .folder = chapter.folder, .group = group};
      records::GroupPages::Direct pages;
      // The list can be shorter than `files`: a name such as `../x.jpg` yields no address.
      for (auto& address : sources::page_image_urls(site.root, where, files)) {
        pages.push_back(records::Page{.url = std::move(address)});
      }
      auto name = series.groups.find(group);
      c.groups.insert_or_assign(name == series.groups.end() ? group : name->second,
                                std::move(pages));
    }
    out.chapters.push_back(std::move(c));
  }
  // The chapters were read from a keyed table, so their number order is set only here.
  sort_chapters_by_number(out.chapters, kUnreadableChapterNumber);
  return out;
}

records::ParsedManifest series_from_ma(const ScanlatorSite& site, const payloads::MaSeries& series,
                                       std::span<const payloads::MaChapter> chapters) {
  records::ParsedManifest out;
  out.manga = scanlator_reader_url(site, series.slug, series.title, series.description.value_or(""),
                                   series.authors, series.artists, series.cover);
  for (const payloads::MaChapter& chapter : chapters) {
    const std::string id = std::to_string(chapter.id);
    records::Chapter c{.id = {id},
                       .number = text::plain_decimal(chapter.number),
                       .title = chapter.title.value_or(""),
                       .volume = volume_text(chapter.volume),
                       .groups = {},
                       .published_at_unix = std::nullopt};
    // Every group points to the same chapter id, so a group named twice simply stores the same
    // value again.
    for (const std::string& group : chapter.groups) c.groups.insert_or_assign(group, id);
    // This gives every chapter at least one group, without which there would be no path to its
    // pages.
    if (c.groups.empty()) c.groups.emplace(site.display_name, id);
    out.chapters.push_back(std::move(c));
  }
  sort_chapters_by_number(out.chapters, kUnreadableChapterNumber);
  return out;
}

void sort_pages_by_number(std::vector<payloads::MaPage>& pages) {
  std::ranges::stable_sort(pages, {}, &payloads::MaPage::number);
}

// The list is taken by value because it is sorted in place. The result is all or nothing: the
// first link that cannot be resolved returns an error and discards the pages built so far.
std::expected<std::vector<records::Page>, sources::SourceError> pages_from_ma(
    const ScanlatorSite& site, std::vector<payloads::MaPage> pages) {
  sort_pages_by_number(pages);
  std::vector<records::Page> out;
  out.reserve(pages.size());
  for (const payloads::MaPage& page : pages) {
    // A link with a leading slash replaces the whole path of the root: for a root ending in `/ma`,
    // `/m/1.png` resolves to `/m/1.png` on the host.
    auto address = url::join(site.root, page.image);
    if (!address) {
      return std::unexpected(sources::InvalidResponse{"a page image link is not a valid address"});
    }
    out.push_back(records::Page{.url = std::move(*address)});
  }
  return out;
}

}  // namespace velpra::scanlators
