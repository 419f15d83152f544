/*
 * Turns a site's own identifier for a series into a record, or refuses it. Both sites follow one
 * path: check the identifier's characters and length, join it to the configured host, filter the
 * cover, then fill the shared record. A bad identifier or host loses the whole series, while an
 * unfit cover just leaves the record without one.
 */
#include "src/catalog/series.h"

#include <algorithm>

#include "src/crypto/base64.h"
#include "src/cubari/series.h"

namespace velpra::catalog {
namespace {

// Plain ranges keep the locale out of it and refuse every byte outside ASCII, whatever the sign of
// `char`.
bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// There is no base address here, so a relative path such as "/imgs/c.jpg" gives none. Callers must
// resolve covers first.
std::optional<url::Url> https_address(std::string_view text) {
  auto address = url::parse(text);
  if (!address || address->scheme() != "https") return std::nullopt;
  return *address;
}

}  // namespace

// `kind` goes into both the series id and the source id, which keeps the two in step:
// "weebcentral" gives "weebcentral:<id>" and "cubari-proxy:weebcentral".
records::Manga catalog_series_record(std::string_view kind, std::string_view display_name,
                                     std::string_view id, std::string title,
                                     std::vector<std::string> authors,
                                     std::optional<url::Url> cover, url::Url series_address) {
  return records::Manga{
      .id = {std::string(kind) + ":" + std::string(id)},
      .title = std::move(title),
      .description = {},
      .authors = std::move(authors),
      .artists = {},
      .cover = std::move(cover),
      .format = std::nullopt,
      .attribution = {.source = {std::string(cubari::kProxySourcePrefix) + std::string(kind)},
                      .source_name = std::string(display_name),
                      .original_url = std::move(series_address)},
  };
}

std::optional<records::Manga> mangakatana_series(std::string_view slug, std::string title,
                                                 std::string_view cover, const Hosts& hosts) {
  // Checked before the slug enters a path: with "/", "?" and "#" refused, it can neither add a
  // segment nor start a query or fragment.
  if (slug.empty() || slug.size() > 200) return std::nullopt;
  if (!std::ranges::all_of(
          slug, [](char c) { return is_ascii_alnum(c) || c == '-' || c == '.' || c == '_'; })) {
    return std::nullopt;
  }
  auto site = url::parse(hosts.mangakatana);
  if (!site) return std::nullopt;
  auto address = url::join(*site, "/manga/" + std::string(slug));
  if (!address) return std::nullopt;
  // The token is made from the normalised address, so it depends on the configured host as well as
  // on the slug. The slash belongs to the token alone; the record's address goes without it.
  auto token = crypto::base64_encode(std::string(address->href()) + "/",
                                     crypto::Base64Variant::StandardUnpadded);
  // The standard alphabet holds "/", which an id token must not.
  if (token.find('/') != std::string::npos) return std::nullopt;
  auto cover_address = https_address(cover);
  if (cover_address && cover_address->hostname() != site->hostname()) cover_address.reset();
  return catalog_series_record(kMangaKatanaKind, kMangaKatanaName, token, std::move(title), {},
                               std::move(cover_address), std::move(*address));
}

std::optional<records::Manga> weebcentral_series(std::string_view id, std::string title,
                                                 std::string_view cover, const Hosts& hosts) {
  // Lower-case letters pass too, and the id is kept as given, with no change of case.
  if (id.size() != 26 || !std::ranges::all_of(id, is_ascii_alnum)) return std::nullopt;
  auto site = url::parse(hosts.weebcentral);
  if (!site) return std::nullopt;
  auto address = url::join(*site, "/series/" + std::string(id));
  if (!address) return std::nullopt;
  return catalog_series_record(kWeebCentralKind, kWeebCentralName, id, std::move(title), {},
                               https_address(cover), std::move(*address));
}

}  // namespace velpra::catalog
