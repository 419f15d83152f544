// A catalog site's search results page, read as each site's page.

#include <cstdlib>

#include "fuzz/targets.h"
#include "src/catalog/search_page.h"

namespace velpra::fuzz {

void catalog_html(Bytes data) {
  namespace cat = velpra::catalog;
  for (const cat::CatalogSite site :
       {cat::CatalogSite::WeebCentral, cat::CatalogSite::MangaKatana}) {
    const auto page = cat::search_page_url(site, "title", 2);
    if (!page) std::abort();
    (void)cat::read_search_page(site, text_of(data), *page);
  }
}

}  // namespace velpra::fuzz
