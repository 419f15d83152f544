#pragma once
// Series of the two catalog sites (WeebCentral, MangaKatana). Velpra opens them through Cubari's
// proxy, so each belongs to the source "cubari-proxy:" + the site's kind word.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/records/manga.h"
#include "base/url/url.h"

namespace velpra::catalog {

// Where the catalog sites live; tests point these at the loopback server.
struct Hosts {
  std::string weebcentral = "https://weebcentral.com";
  std::string mangakatana = "https://mangakatana.com";
};

inline constexpr std::string_view kWeebCentralKind = "weebcentral";
inline constexpr std::string_view kWeebCentralName = "WeebCentral";
inline constexpr std::string_view kMangaKatanaKind = "mangakatana";
inline constexpr std::string_view kMangaKatanaName = "MangaKatana";

// The series `kind` + ":" + `id` of source "cubari-proxy:" + `kind`, named `display_name`, with
// the given title, authors and cover, no description, artists or format, and its page on the
// site as its address.
records::Manga catalog_series_record(std::string_view kind, std::string_view display_name,
                                     std::string_view id, std::string title,
                                     std::vector<std::string> authors,
                                     std::optional<url::Url> cover, url::Url series_address);

// A MangaKatana series by its slug (1 to 200 bytes of ASCII letters, digits, "-", "." and "_";
// none otherwise). Its address is <site>/manga/<slug>; its id token is the address plus "/" in
// unpadded standard base64. The cover is kept only when it is an https address on the site's
// own host.
std::optional<records::Manga> mangakatana_series(std::string_view slug, std::string title,
                                                 std::string_view cover, const Hosts& hosts = {});

// A WeebCentral series by its id (exactly 26 ASCII letters and digits; none otherwise). Its
// address is <site>/series/<id>; the cover is kept when it is an https address.
std::optional<records::Manga> weebcentral_series(std::string_view id, std::string title,
                                                 std::string_view cover, const Hosts& hosts = {});

}  // namespace velpra::catalog
