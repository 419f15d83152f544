#include "app/data/observed_queries.h"

#include "src/sources/source_error.h"
#include "ui-library/query/client.h"

namespace velpra::ui::data {

bool search_should_retry(std::uint32_t attempt, const std::string& error) {
  // A source that answers "not found" (a site without that listing) answers so again.
  static const std::string not_found = sources::display(sources::NotFound{});
  return attempt == 0 && error != kRateLimitText && error != not_found;
}

void invalidate_db_queries(fw::App& app) {
  using namespace vorl::query;
  auto client = query_client(app);
  auto filter = key_prefix_filter({KeySegment::fixed(kDbSegment)});
  client->invalidate_entries(client->collect_matching(filter, app), true, RefetchType::Active, app);
}

}  // namespace velpra::ui::data
