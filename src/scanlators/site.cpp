/*
 * Holds the table of known sites and turns slugs into addresses and links back into slugs.
 * Building goes from a site and a slug through series_page_url into the manga record; reading goes
 * from a link through host matching and a path check to a ScanlatorLink. Both directions choose
 * the path shape by the site's api value, so a change to one path layout has to be made in both.
 * Nothing is shared between calls: each caller holds its own list of sites.
 */
#include "src/scanlators/site.h"

#include <algorithm>
#include <array>

#include "src/net/site_url.h"
#include "src/net/title_text.h"
#include "base/text/white_space.h"

namespace velpra::scanlators {
namespace {

// The parse result is dereferenced unchecked, so root must be an address that parses; the callers
// below pass literals.
ScanlatorSite site(std::string_view id, std::string_view name, std::string_view root, SiteApi api) {
  return ScanlatorSite{.source_id = std::string(id),
                       .display_name = std::string(name),
                       .root = *url::parse(root),
                       .api = api};
}

std::string_view without_www(std::string_view host) {
  return host.starts_with("www.") ? host.substr(4) : host;
}

}  // namespace

// Callers may index this list, as the tests do with [0], [1] and [2], so append new sites at the
// end.
std::vector<ScanlatorSite> known_scanlator_sites() {
  std::vector<ScanlatorSite> sites;
  sites.push_back(site("guya", "Guya", "https://guya.cubari.moe", SiteApi::Guya));
  sites.push_back(site("danke", "Danke fürs Lesen", "https://danke.moe", SiteApi::Guya));
  sites.push_back(
      site("assortedscans", "Assorted Scans", "https://assortedscans.com", SiteApi::Ma));
  return sites;
}

const ScanlatorSite* find_scanlator_site(std::span<const ScanlatorSite> sites,
                                         std::string_view source_id) {
  // The result points into the caller's span, so the sites must outlive it.
  auto found = std::ranges::find(sites, source_id, &ScanlatorSite::source_id);
  return found == sites.end() ? nullptr : &*found;
}

// The size counts bytes, and exactly 200 still passes. The ranges are spelled out so that the
// answer does not depend on the locale; the bytes of "é" fall outside them.
bool is_safe_slug(std::string_view text) {
  if (text.empty() || text.size() > 200 || text == "." || text == "..") return false;
  return std::ranges::all_of(text, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
  });
}

std::vector<std::string> trimmed_text_list(const std::optional<std::string>& text) {
  if (!text) return {};
  auto trimmed = text::trim_white_space(*text);
  if (trimmed.empty()) return {};
  return {std::string(trimmed)};
}

std::optional<url::Url> series_page_url(const ScanlatorSite& site, std::string_view slug) {
  // A placeholder that both branches overwrite before it is read.
  std::expected<url::Url, net::SiteUrlError> page =
      std::unexpected(net::SiteUrlError::InvalidResult);
  if (site.api == SiteApi::Guya) {
    const std::array<std::string_view, 4> segments{"read", "manga", slug, ""};
    page = net::join_site_url(site.root, segments);
  } else {
    const std::array<std::string_view, 3> segments{"reader", slug, ""};
    page = net::join_site_url(site.root, segments);
  }
  if (!page) return std::nullopt;
  return *page;
}

records::Manga scanlator_reader_url(const ScanlatorSite& site, std::string_view slug,
                                    std::string_view title, std::string description,
                                    std::vector<std::string> authors,
                                    std::vector<std::string> artists,
                                    const std::optional<std::string>& cover) {
  std::optional<url::Url> cover_url;
  if (cover) {
    auto resolved = url::join(site.root, text::trim_white_space(*cover));
    if (resolved && resolved->scheme() == "https") cover_url = std::move(*resolved);
  }
  return records::Manga{
      .id = {std::string(slug)},
      .title = net::decode_html_entities(title),
      .description = std::move(description),
      .authors = std::move(authors),
      .artists = std::move(artists),
      .cover = std::move(cover_url),
      .format = std::nullopt,
      .attribution = {.source = {site.source_id},
                      .source_name = site.display_name,
                      .original_url = series_page_url(site, slug).value_or(site.root)},
  };
}

std::optional<ScanlatorLink> read_scanlator_link(const url::Url& link,
                                                 std::span<const ScanlatorSite> sites) {
  const auto host = without_www(link.hostname());
  if (host.empty()) return std::nullopt;
  // The first site with a matching host decides: if the path does not fit that site's API, the
  // result is empty and no later site is tried.
  for (const ScanlatorSite& site : sites) {
    if (host != without_www(site.root.hostname())) continue;
    auto segments = net::path_segments(link);
    ScanlatorLink out{.source_id = site.source_id};
    if (site.api == SiteApi::Guya && segments.size() >= 3 && segments[0] == "read" &&
        segments[1] == "manga") {
      // For /read/manga/yuri/12.5/3/ the slug is "yuri" and the chapter "12.5"; the segments after
      // that are ignored.
      out.slug = segments[2];
      if (segments.size() >= 4) out.chapter = segments[3];
    } else if (site.api == SiteApi::Ma && segments.size() >= 2 && segments[0] == "reader") {
      out.slug = segments[1];
    } else {
      return std::nullopt;
    }
    if (!is_safe_slug(out.slug)) return std::nullopt;
    return out;
  }
  return std::nullopt;
}

}  // namespace velpra::scanlators
