/*
 * Builds the address of a catalog search and turns the HTML that comes back into series records.
 * The caller fetches the page in between and passes its address in again, because links and covers
 * in the page may be relative to it. Reading evaluates one site's XPath table over the parsed
 * document, then hands each result's link to the site's own rules, which accept or refuse it. A
 * refused result is dropped quietly, so the reader checks at the end whether an empty list means
 * "nothing found" or "selectors no longer fit".
 */
#include "src/catalog/search_page.h"

#include <libxml/HTMLparser.h>
#include <libxml/xpath.h>

#include <memory>
#include <string>

#include "src/net/site_url.h"
#include "src/net/title_text.h"
#include "base/text/white_space.h"
#include "base/url/form_urlencoded.h"

namespace velpra::catalog {
namespace {

// What a results page of a site looks like. XPath 1.0; `link`, `title` and `cover` are evaluated
// as strings with a result item as context.
struct Selectors {
  // Evaluated from the document root; the nodes it finds are the contexts for the three string
  // selectors below.
  const char* item;         // one node per result
  const char* link;         // the series page's address
  const char* title;        // the series title
  const char* cover;        // the cover image's address
  const char* more;         // present when a further page exists
  const char* marker;       // present on every results page, empty or not ("" when none is)
  const char* series_link;  // any link to a series page: results that `item` missed
};

// The parentheses before `[1]` pick the first match in the whole article; without them `[1]` would
// mean the first under each parent. The title takes the first series link that starts with visible
// text, which passes over a link that merely wraps the cover image. With no marker to rely on,
// `series_link` is what tells a changed page from an empty one.
constexpr Selectors kWeebCentral{
    .item = "//article[section/a[contains(@href, '/series/')]]",
    .link = "string((.//a[contains(@href, '/series/')])[1]/@href)",
    .title = "string((.//a[contains(@href, '/series/') and normalize-space(text())])[1])",
    .cover = "string((.//img)[1]/@src)",
    .more = "//button[contains(@hx-get, 'offset=')]",
    .marker = "",
    .series_link = "//a[contains(@href, '/series/')]",
};

// Padding the class list with blanks matches whole class words: " item " is found in "item first"
// but not in "items". The marker is the list's container, which has to be there even when no
// result is.
constexpr Selectors kMangaKatana{
    .item = "//div[@id='book_list']/div[contains(concat(' ', @class, ' '), ' item ')]",
    .link = "string(.//h3[contains(@class, 'title')]/a/@href)",
    .title = "string(.//h3[contains(@class, 'title')]/a)",
    .cover = "string(.//div[contains(@class, 'wrap_img')]//img/@src)",
    .more = "//a[contains(concat(' ', @class, ' '), ' next ')]",
    .marker = "//div[@id='book_list']",
    .series_link = "//a[contains(@href, '/manga/')]",
};

const Selectors& selectors_of(CatalogSite site) {
  return site == CatalogSite::WeebCentral ? kWeebCentral : kMangaKatana;
}

// These deleters give each libxml2 object a single owner, so every early return releases it;
// `unique_ptr` does not call them for null.
struct FreeDoc {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct FreeContext {
  void operator()(xmlXPathContext* context) const { xmlXPathFreeContext(context); }
};
struct FreeObject {
  void operator()(xmlXPathObject* object) const { xmlXPathFreeObject(object); }
};
using Object = std::unique_ptr<xmlXPathObject, FreeObject>;

const xmlChar* xml(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

// Relative expressions start at `node`, while those beginning with "//" search the whole document
// whatever `node` is. The result is null when evaluation fails.
Object evaluate(xmlXPathContext* context, xmlNode* node, const char* expression) {
  return Object(xmlXPathNodeEval(node, xml(expression), context));
}

// The returned pointers still belong to the document: freeing the result object releases the list,
// not the nodes. They are valid as long as the document lives. A failed evaluation and an
// expression that matches nothing both give an empty vector.
std::vector<xmlNode*> nodes(xmlXPathContext* context, xmlNode* node, const char* expression) {
  std::vector<xmlNode*> out;
  auto found = evaluate(context, node, expression);
  if (!found || found->type != XPATH_NODESET || !found->nodesetval) return out;
  for (int i = 0; i < found->nodesetval->nodeNr; ++i) out.push_back(found->nodesetval->nodeTab[i]);
  return out;
}

// The text is copied out before the result object frees it. XPath's `string()` of an empty node
// set is "", so an absent element reads the same as an empty one.
std::string string_of(xmlXPathContext* context, xmlNode* node, const char* expression) {
  auto found = evaluate(context, node, expression);
  if (!found || found->type != XPATH_STRING || !found->stringval) return {};
  return reinterpret_cast<const char*>(found->stringval);
}

sources::SourceError page_changed() {
  return sources::InvalidResponse{std::string(kPageChangedText)};
}

// The series a result's link names, or none when the link does not fit the site.
std::string_view without_www(std::string_view host) {
  return host.starts_with("www.") ? host.substr(4) : host;
}

std::optional<records::Manga> series_of(CatalogSite site, const url::Url& link, std::string title,
                                        std::string_view cover, const Hosts& hosts) {
  auto site_root =
      url::parse(site == CatalogSite::WeebCentral ? hosts.weebcentral : hosts.mangakatana);
  if (!site_root || without_www(link.hostname()) != without_www(site_root->hostname())) {
    return std::nullopt;
  }
  const auto segments = net::path_segments(link);
  if (site == CatalogSite::WeebCentral) {
    // The segment after the first "series" is the id, and whatever follows is ignored:
    // /series/<id>/blue-harbor gives <id>. Writing the bound as `i + 1 < size` keeps `segments[i +
    // 1]` in range and also holds for an empty path, where `size - 1` would wrap.
    for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
      if (segments[i] == "series") {
        return weebcentral_series(segments[i + 1], std::move(title), cover, hosts);
      }
    }
    return std::nullopt;
  }
  // Exactly two segments are required, so /manga/blue-harbor.12345 is a series while a deeper path
  // such as /manga/blue-harbor.12345/c1 is not.
  if (segments.size() != 2 || segments[0] != "manga") return std::nullopt;
  return mangakatana_series(segments[1], std::move(title), cover, hosts);
}

}  // namespace

// The comparison is exact and respects case: "WeebCentral" gives none.
std::optional<CatalogSite> catalog_site_of(std::string_view key) {
  if (key == kWeebCentralKind) return CatalogSite::WeebCentral;
  if (key == kMangaKatanaKind) return CatalogSite::MangaKatana;
  return std::nullopt;
}

// None means the configured host did not form a valid address. Pages count from 1 for both sites,
// though one is asked by offset and the other by number.
std::optional<url::Url> search_page_url(CatalogSite site, std::string_view query,
                                        std::uint32_t page, const Hosts& hosts) {
  const std::string words(text::trim_white_space(query));
  std::optional<url::Url> address;
  if (site == CatalogSite::WeebCentral) {
    // The offset counts results, not pages: page 1 gives 0 and page 2 gives 32. It is multiplied
    // in 64 bits because page 134,217,729 already needs 4,294,967,296, which 32 bits would wrap to
    // 0.
    const url::form_urlencoded::Pairs pairs{
        {"text", words},
        {"sort", "Best Match"},
        {"order", "Descending"},
        {"display_mode", "Full Display"},
        {"limit", std::to_string(kWeebCentralPageSize)},
        {"offset", std::to_string(std::uint64_t{page - 1} * kWeebCentralPageSize)},
    };
    auto parsed =
        url::parse(hosts.weebcentral + "/search/data?" + url::form_urlencoded::serialize(pairs));
    if (parsed) address = std::move(*parsed);
  } else {
    // The page number goes into the path, for the first page as well:
    // /page/1?search=harbor&search_by=book_name.
    const url::form_urlencoded::Pairs pairs{{"search", words}, {"search_by", "book_name"}};
    auto parsed = url::parse(hosts.mangakatana + "/page/" + std::to_string(page) + "?" +
                             url::form_urlencoded::serialize(pairs));
    if (parsed) address = std::move(*parsed);
  }
  return address;
}

std::expected<CatalogResults, sources::SourceError> read_search_page(CatalogSite site,
                                                                     std::string_view html,
                                                                     const url::Url& page_address,
                                                                     const Hosts& hosts) {
  // libxml2 sets up its global tables once, before any thread parses.
  static const bool initialised = (xmlInitParser(), true);
  (void)initialised;
  const Selectors& s = selectors_of(site);
  // Recovery mode repairs broken markup instead of refusing it, so a page that parsed is no proof
  // that it is a results page; the checks at the end decide that. "UTF-8" is given as the
  // encoding, and NONET keeps the parser off the network.
  const std::unique_ptr<xmlDoc, FreeDoc> doc(htmlReadMemory(
      html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
      HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET));
  // Declared after the document so that it is destroyed first; the context refers to the document.
  const std::unique_ptr<xmlXPathContext, FreeContext> context(doc ? xmlXPathNewContext(doc.get())
                                                                  : nullptr);
  xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
  // A blank body leaves nothing to query. It counts as an empty result for WeebCentral, whose
  // marker is "", and as a changed page for MangaKatana, whose list container is missing from it.
  if (!context || !root) {
    // An empty fragment is a search that found nothing, where the site sends fragments.
    if (text::trim_white_space(html).empty() && *s.marker == '\0') return CatalogResults{};
    return std::unexpected(page_changed());
  }

  const auto items = nodes(context.get(), root, s.item);
  CatalogResults out;
  for (xmlNode* item : items) {
    // From here on, a result that does not fit is skipped by itself and the others are still read.
    auto link =
        url::join(page_address, text::trim_white_space(string_of(context.get(), item, s.link)));
    if (!link) continue;
    // The parser has already resolved entities once, so this decoding matters for text escaped
    // twice: "&amp;amp;" in the page is "&amp;" here and ends as "&".
    auto title = net::decode_html_entities(
        text::collapse_whitespace(string_of(context.get(), item, s.title)));
    if (title.empty()) continue;
    std::string cover;
    // A cover that does not resolve leaves the text empty; the series is listed all the same.
    if (auto address = url::join(page_address,
                                 text::trim_white_space(string_of(context.get(), item, s.cover)))) {
      cover = address->href();
    }
    if (auto series = series_of(site, *link, std::move(title), cover, hosts)) {
      out.items.push_back(std::move(*series));
    }
  }
  // An empty list has to be explained. MangaKatana's container with no items in it is a true empty
  // result; without the container, or with items that were all dropped, the page has changed. For
  // WeebCentral, a series link outside any recognised item gives the change away. One readable
  // result is enough to skip these checks.
  if (out.items.empty()) {
    const bool lacks_marker = *s.marker != '\0' && nodes(context.get(), root, s.marker).empty();
    const bool missed_results =
        !items.empty() || (*s.marker == '\0' && !nodes(context.get(), root, s.series_link).empty());
    if (lacks_marker || missed_results) return std::unexpected(page_changed());
  }
  // Taken from the page's own control rather than from the number of results, so dropped items do
  // not affect it.
  out.more = !nodes(context.get(), root, s.more).empty();
  return out;
}

}  // namespace velpra::catalog
