/*
 * Starts from the bare explore path and adds the search as encoded query parameters, so the typed
 * text never passes through the path parser.
 */
#include "app/pages/explore/open_search.h"

#include <string>
#include <vector>

#include "app/routes/route_query.h"
#include "base/text/white_space.h"
#include "ui-library/router/router.h"
#include "ui-library/router/search_params.h"

namespace velpra::ui::pages::explore {

bool open_explore_with_search(vorl::router::RouterState& router, std::string_view text,
                              fw::App& app) {
  const std::string trimmed(text::trim_white_space(text));
  vorl::router::Location location = vorl::router::parse_path_location("/explore");
  std::vector<QueryParam> params;
  // The text goes in trimmed, so "  naruto " and "naruto" open the same location.
  search_query_params(SearchQuery{trimmed}, params);
  location.query = vorl::router::encode_search_params(params);
  return router.navigate(location, vorl::router::HistoryMode::push(), app);
}

}  // namespace velpra::ui::pages::explore
