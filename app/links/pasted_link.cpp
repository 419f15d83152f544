/*
 * Tries the readers in a fixed order on the trimmed text: MangaDex site, scanlator sites, then
 * Cubari. A reader that does not recognise the link passes it on, while one that does gives the
 * final result, even if that is an error. Cubari source paths take a further step that sends
 * MangaDex keys to the MangaDex types and turns other known keys into proxy ids.
 */
#include "app/links/pasted_link.h"

#include <charconv>
#include <limits>
#include <vector>

#include "base/text/case_mapping.h"
#include "base/text/white_space.h"
#include "base/url/url.h"
#include "src/cubari/kinds.h"
#include "src/cubari/links.h"
#include "src/cubari/series.h"
#include "src/scanlators/site.h"

namespace velpra::ui::links {
namespace {

// Empty segments are dropped, so "/title//abc/" gives "title" and "abc". The results are views
// into `path`, which must outlive them.
std::vector<std::string_view> pasted_path_segments(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at <= path.size()) {
    const std::size_t slash = path.find('/', at);
    const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
    if (end > at) out.push_back(path.substr(at, end - at));
    if (slash == std::string_view::npos) break;
    at = slash + 1;
  }
  return out;
}

// No value means the link belongs to another site and the next reader may try it. Once the host
// matches, the link is settled here, if need be with an error.
std::optional<PastedLink> read_mangadex_site_link(const url::Url& link,
                                                  const sources::SourceHosts& hosts) {
  auto site = url::parse(hosts.mangadex.site);
  if (!site) return std::nullopt;
  const std::string_view host = link.hostname();
  const std::string_view own = site->hostname();
  if (host != own && host != "www." + std::string(own)) return std::nullopt;
  const auto segments = pasted_path_segments(link.pathname());
  // Comparing `i + 1` with the size requires a segment after the keyword and is also right for an
  // empty list, where `size() - 1` would wrap around. Titles get a full pass first, so
  // "/chapter/x/title/y" opens series "y".
  for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
    if (segments[i] == "title") return PastedSeries{"mangadex", std::string(segments[i + 1])};
  }
  for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
    if (segments[i] == "chapter") {
      return PastedMangaDexChapter{std::string(segments[i + 1])};
    }
  }
  return PastedLinkError{std::string(kMangaDexNoTargetText)};
}

// A decimal page number, "+" allowed in front, within 32 bits.
std::optional<std::uint32_t> pasted_page_number(std::string_view text) {
  // `from_chars` accepts no plus sign, so one is removed here; "+3" gives 3 and "++3" gives
  // nothing.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The check of `end` refuses trailing text such as "3x", and the error code covers overflow,
  // such as 4294967296.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

PastedLink read_cubari_source_path(const cubari::SourcePath& path, bool adult) {
  const auto& segments = path.segments;
  if (segments.empty() || segments[0].empty()) return PastedLinkError{std::string(kNoSeriesLinkText)};
  if (path.key == "md" || path.key == "mangadex") {
    // The lookup checks the id before it asks anything.
    if (segments.size() >= 2 && !segments[1].empty()) {
      // The chapter id is enough for the lookup, so the series and the page are dropped:
      // "md/abc-1/7/2" gives chapter "7".
      return PastedMangaDexChapter{segments[1]};
    }
    return PastedSeries{"mangadex", segments[0]};
  }
  const auto kind = cubari::proxy_kind_of_source(path.key);
  if (!kind) {
    return PastedLinkError{"Velpra cannot read " + path.key +
                           " links yet. Cubari manifests, MangaDex and the sources listed in "
                           "Explore work."};
  }
  // Comes after the kind is known, so an unknown source gets the "cannot read" text whatever the
  // adult setting is.
  if (*kind == cubari::kAdultOnlyKind && !adult) {
    return PastedLinkError{std::string(kAdultOnlyLinkText)};
  }
  // The key as written (an alias too), as the proxy's series are stored.
  std::string source = std::string(cubari::kProxySourcePrefix) + path.key;
  std::string series = path.key + ":" + segments[0];
  if (segments.size() >= 2 && !segments[1].empty()) {
    std::optional<std::uint32_t> page;
    // A page that cannot be read does not spoil the link: "imgur/abc/1/x" still opens chapter "1",
    // just without a page.
    if (segments.size() >= 3) page = pasted_page_number(segments[2]);
    return PastedChapter{std::move(source), std::move(series), segments[1], page};
  }
  return PastedSeries{std::move(source), std::move(series)};
}

std::string sentence_of(std::string_view text) {
  std::string out = text::uppercase_first(text);
  if (out.empty() || out.back() != '.') out += '.';
  return out;
}

}  // namespace

PastedLink parse_pasted_link(std::string_view text, bool adult,
                             const sources::SourceHosts& hosts) {
  const std::string_view trimmed = text::trim_white_space(text);
  if (trimmed.empty()) return PastedLinkError{std::string(kPasteFirstText)};
  // Text that is no address is not refused yet, because the Cubari reader below gets the trimmed
  // text itself and words the error.
  if (auto link = url::parse(trimmed)) {
    if (auto mangadex = read_mangadex_site_link(*link, hosts)) return *mangadex;
    if (auto site = scanlators::read_scanlator_link(*link, hosts.scanlator_sites)) {
      if (site->chapter) return PastedChapter{site->source_id, site->slug, *site->chapter, {}};
      return PastedSeries{site->source_id, site->slug};
    }
  }
  auto gallery = cubari::read_gallery_link(trimmed, hosts.cubari);
  if (!gallery) return PastedLinkError{sentence_of(cubari::display(gallery.error()))};
  if (const auto* manifest = std::get_if<cubari::ManifestRef>(&*gallery)) {
    return PastedSeries{"cubari-manifest", std::string(manifest->url.href())};
  }
  return read_cubari_source_path(std::get<cubari::SourcePath>(*gallery), adult);
}

}  // namespace velpra::ui::links
