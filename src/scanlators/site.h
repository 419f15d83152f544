#pragma once
// The scanlator sites Velpra reads: each speaks the "Guya" API or the "Ma" API, and its series
// are known by their slugs.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/records/manga.h"
#include "base/url/url.h"

namespace velpra::scanlators {

enum class SiteApi { Guya, Ma };

struct ScanlatorSite {
  std::string source_id;     // "guya"
  std::string display_name;  // "Guya"
  url::Url root;             // the site's address; its API and reader pages are below it
  SiteApi api = SiteApi::Guya;
};

// "guya" and "danke" (Guya API) and "assortedscans" (Ma API), in that order.
std::vector<ScanlatorSite> known_scanlator_sites();

// The site with that source id, or null.
const ScanlatorSite* find_scanlator_site(std::span<const ScanlatorSite> sites,
                                         std::string_view source_id);

// 1 to 200 characters, only ASCII letters, digits, "-", "." and "_", and neither "." nor "..".
bool is_safe_slug(std::string_view text);

// The text trimmed as a one-item list; empty when absent or blank.
std::vector<std::string> trimmed_text_list(const std::optional<std::string>& text);

// The series page on the site: <root>/read/manga/<slug>/ (Guya), <root>/reader/<slug>/ (Ma).
std::optional<url::Url> series_page_url(const ScanlatorSite& site, std::string_view slug);

// The series `slug` of the site: the title with its HTML entities decoded, the given texts, the
// cover path trimmed and resolved against the site's root (kept only when https), no format,
// attributed to the site with its series page as address (the root when the page cannot be
// built).
records::Manga scanlator_reader_url(const ScanlatorSite& site, std::string_view slug,
                                    std::string_view title, std::string description,
                                    std::vector<std::string> authors,
                                    std::vector<std::string> artists,
                                    const std::optional<std::string>& cover);

// What a link to one of the sites names.
struct ScanlatorLink {
  std::string source_id;
  std::string slug;
  std::optional<std::string> chapter;
  friend bool operator==(const ScanlatorLink&, const ScanlatorLink&) = default;
};

// A link whose host (without a leading "www.") is a site's host: Guya
// "/read/manga/<slug>[/<chapter>[/…]]", Ma "/reader/<slug>[/…]" (Ma reader paths name chapters
// by volume and number, not by id, so they give the series only). The slug must be safe.
std::optional<ScanlatorLink> read_scanlator_link(const url::Url& link,
                                                 std::span<const ScanlatorSite> sites);

}  // namespace velpra::scanlators
