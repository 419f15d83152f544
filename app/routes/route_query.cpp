/*
 * Reads the reader, series and search records from a link's query parameters, writes them back,
 * and builds locations from them. Parsing takes the last value of a repeated key and reads a
 * missing one as empty text or no value; writing leaves such fields out, so parsing and then
 * writing brings a link into one regular form. The signals run the same parsers on the router's
 * current location and are kept in that router's cache.
 */
#include "app/routes/route_query.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <typeindex>

#include "base/text/white_space.h"
#include "ui-library/router/router.h"
#include "ui-library/use/signal.h"

namespace velpra::ui {
namespace {

// The reader is not a PageRoute, so own_param_names has no list for it. Each name that
// reader_query_params writes must stand here too, or normalizing would leave the old pair beside
// the new one.
constexpr std::array<std::string_view, 5> kReaderParamNames = {"source", "manga", "chapter",
                                                               "group", "page"};

// The last value given for `name`, if any.
std::optional<std::string_view> last_query_value(std::span<const QueryParam> params,
                                                 std::string_view name) {
  // The loop runs to the end so that a later pair overwrites an earlier one. The result views a
  // string inside `params` and is valid only as long as that string is.
  std::optional<std::string_view> found;
  for (const auto& [key, value] : params) {
    if (key == name) found = value;
  }
  return found;
}

// A missing key and a key with an empty value both give "". The copy frees the result from the
// lifetime of `params`.
std::string last_query_text(std::span<const QueryParam> params, std::string_view name) {
  return std::string(last_query_value(params, name).value_or(""));
}

// Trimmed, an optional "+", then decimal digits only, at most 4294967295.
std::optional<std::uint32_t> parse_page_number(std::string_view text) {
  text = velpra::text::trim_white_space(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  // Blank text and a lone "+" end here. The test is needed because all_of below is true for an
  // empty range.
  if (text.empty()) return std::nullopt;
  // Only one "+" was dropped, so "++7" fails here, as do "-7" and "1.5", while " +07 " goes on as
  // "07" and gives 7.
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number too large is treated as no page, not clamped: 4294967296 is one past the range, and
  // from_chars reports an error for it.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

void append_text_param(std::string_view name, const std::string& value,
                       std::vector<QueryParam>& out) {
  if (!value.empty()) out.emplace_back(std::string(name), value);
}

// Drops the pairs named in `names` and appends `own`.
void replace_own_params(std::span<const std::string_view> names, std::vector<QueryParam> own,
                        std::vector<QueryParam>& params) {
  std::erase_if(params, [&](const QueryParam& p) {
    return std::find(names.begin(), names.end(), p.first) != names.end();
  });
  params.insert(params.end(), std::make_move_iterator(own.begin()),
                std::make_move_iterator(own.end()));
}

// The home page's path is written as nothing, so an empty path is turned into "/" here.
vorl::router::Location route_location_with(std::string path,
                                           const std::vector<QueryParam>& params) {
  // push_back, not = "/": g++ 12 warns falsely on assigning a one-letter literal (GCC bug 105329).
  if (path.empty()) path.push_back('/');
  return vorl::router::Location{
      .path = std::move(path), .query = vorl::router::encode_search_params(params), .fragment = {}};
}

// The signal of `Record` kept once per router.
template <class Record, auto Parse>
vorl::use::Signal<Record> router_query_signal(vorl::router::RouterState& router, fw::App& app) {
  // Being local to the template, Held is a different type for each record and parser, so its
  // type_index serves as a cache key that the other signals do not share.
  struct Held {
    vorl::use::Signal<Record> signal;
  };
  auto& cache = router.typed_cache();
  const std::type_index type = typeid(Held);
  // The first call for a router creates the signal, and later calls return the one kept here.
  if (auto held = vorl::router::context_get<Held>(cache)) return held->signal;
  // Copied out so that the function below captures the signal by value and holds no reference to
  // `router`.
  auto location = router.location_signal;
  auto signal = vorl::use::Signal<Record>::computed(
      [location](fw::App& a) {
        return location.with(a, [](const vorl::router::Location& at) {
          return Parse(vorl::router::parse_search_params(at.query));
        });
      },
      app);
  // The cache keeps its own copy of the signal under Held's type, the same type the lookup above
  // asks for.
  cache[type] = std::make_shared<const Held>(Held{signal});
  return signal;
}

// Gives the template a plain function to take as its argument. The span made from `params` lasts
// only for the call, which is enough because the record holds its own strings.
ReaderQuery parse_reader_pairs(const std::vector<QueryParam>& params) {
  return parse_reader_query(params);
}
SeriesQuery parse_series_pairs(const std::vector<QueryParam>& params) {
  return parse_series_query(params);
}
SearchQuery parse_search_pairs(const std::vector<QueryParam>& params) {
  return parse_search_query(params);
}

}  // namespace

ReaderQuery parse_reader_query(std::span<const QueryParam> params) {
  ReaderQuery query{.source = last_query_text(params, "source"),
                    .manga = last_query_text(params, "manga"),
                    .chapter = last_query_text(params, "chapter"),
                    .group = std::nullopt,
                    .page = std::nullopt};
  // An empty group counts as none, so "group=" and a missing group read the same.
  if (auto group = last_query_value(params, "group"); group && !group->empty()) {
    query.group = std::string(*group);
  }
  // Text that is not a page number leaves the page unset instead of making it 0. As the last value
  // decides, "page=2" followed by "page=abc" also gives none.
  if (auto page = last_query_value(params, "page")) query.page = parse_page_number(*page);
  return query;
}

SeriesQuery parse_series_query(std::span<const QueryParam> params) {
  return {.source = last_query_text(params, "source"), .manga = last_query_text(params, "manga")};
}

SearchQuery parse_search_query(std::span<const QueryParam> params) {
  return {.q = last_query_text(params, "q")};
}

// Appends without looking at what `out` already holds, so a caller with an existing link must drop
// the old pairs itself, as normalize_route_query does.
void reader_query_params(const ReaderQuery& query, std::vector<QueryParam>& out) {
  append_text_param("source", query.source, out);
  append_text_param("manga", query.manga, out);
  append_text_param("chapter", query.chapter, out);
  if (query.group) out.emplace_back("group", *query.group);
  // Written whenever it is set, so page 0 is kept as "0" and reads back as 0.
  if (query.page) out.emplace_back("page", std::to_string(*query.page));
}

void series_query_params(const SeriesQuery& query, std::vector<QueryParam>& out) {
  append_text_param("source", query.source, out);
  append_text_param("manga", query.manga, out);
}

void search_query_params(const SearchQuery& query, std::vector<QueryParam>& out) {
  append_text_param("q", query.q, out);
}

// Rewrites the route's own parameters in their regular form and moves them behind the others. For
// the reader, the pairs page "2", x "1", page "+07" become x "1", page "7".
void normalize_route_query(const Route& route, std::vector<QueryParam>& params) {
  std::vector<QueryParam> own;
  if (std::holds_alternative<Route::Reader>(route)) {
    // The record must be parsed before the replacement, which erases the pairs it is read from.
    reader_query_params(parse_reader_query(params), own);
    replace_own_params(kReaderParamNames, std::move(own), params);
    return;
  }
  const auto* page = std::get_if<Route::Page>(&route);
  // An unmatched path owns no parameters, so its query stays as it was.
  if (page == nullptr) return;
  if (page->kind == PageRoute::Explore) {
    search_query_params(parse_search_query(params), own);
  } else if (page->kind == PageRoute::Series) {
    series_query_params(parse_series_query(params), own);
  } else {
    return;
  }
  write_route_params(page->kind, own, params);
}

// An empty argument is left out of the query: source "md", manga "m1", an empty chapter and page 3
// give "/read" with source, manga and page. A group is never written here.
vorl::router::Location reader_route_path(std::string_view source, std::string_view manga,
                                         std::string_view chapter,
                                         std::optional<std::uint32_t> page) {
  std::vector<QueryParam> params;
  reader_query_params(ReaderQuery{.source = std::string(source),
                                  .manga = std::string(manga),
                                  .chapter = std::string(chapter),
                                  .group = std::nullopt,
                                  .page = page},
                      params);
  std::string path;
  write_route_path(Route{Route::Reader{}}, path);
  return route_location_with(std::move(path), params);
}

vorl::router::Location series_route_path(std::string_view source, std::string_view manga) {
  std::vector<QueryParam> params;
  series_query_params(SeriesQuery{.source = std::string(source), .manga = std::string(manga)},
                      params);
  std::string path;
  write_route_path(PageRoute::Series, path);
  return route_location_with(std::move(path), params);
}

// A second call with the same router returns the signal the first one made.
vorl::use::Signal<ReaderQuery> reader_query_signal(vorl::router::RouterState& router,
                                                   fw::App& app) {
  return router_query_signal<ReaderQuery, &parse_reader_pairs>(router, app);
}

// Kept apart from the reader's signal, though both read the "source" and "manga" keys.
vorl::use::Signal<SeriesQuery> series_query_signal(vorl::router::RouterState& router,
                                                   fw::App& app) {
  return router_query_signal<SeriesQuery, &parse_series_pairs>(router, app);
}

vorl::use::Signal<SearchQuery> search_query_signal(vorl::router::RouterState& router,
                                                   fw::App& app) {
  return router_query_signal<SearchQuery, &parse_search_pairs>(router, app);
}

}  // namespace velpra::ui
