#pragma once
// Reading the catalog sites' search result pages. Neither site offers an API, so the readers take
// what each page shows; every site's selectors sit in one table in search_page.cpp, so that a
// change of a site's page is a one-line fix there. A page that no longer fits them is an error,
// never an empty result.

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "src/catalog/series.h"
#include "src/records/manga.h"
#include "src/sources/source_error.h"
#include "base/url/url.h"

namespace velpra::catalog {

enum class CatalogSite { WeebCentral, MangaKatana };

// "weebcentral" or "mangakatana".
std::optional<CatalogSite> catalog_site_of(std::string_view key);

inline constexpr std::string_view kPageChangedText = "the site's page has changed";

// One results page: the series in page order, and whether the site offers a further page.
struct CatalogResults {
  std::vector<records::Manga> items;
  bool more = false;
};

// Results are read 32 to a page on WeebCentral; MangaKatana pages by number.
inline constexpr std::uint32_t kWeebCentralPageSize = 32;

// The address of results page `page` (from 1) for a query.
std::optional<url::Url> search_page_url(CatalogSite site, std::string_view query,
                                        std::uint32_t page, const Hosts& hosts = {});

// The series a results page lists, links and covers resolved against the page's address, titles
// with white space collapsed and entities decoded. Fails with `InvalidResponse` "the site's page
// has changed" when the page does not parse, when results are there but none fits the selectors,
// or when the page lacks what every results page of the site holds.
std::expected<CatalogResults, sources::SourceError> read_search_page(CatalogSite site,
                                                                     std::string_view html,
                                                                     const url::Url& page_address,
                                                                     const Hosts& hosts = {});

}  // namespace velpra::catalog
