/*
 * Lets a search be tried again after its first failure alone, and turns a database write into a
 * prefix match whose entries the client then invalidates.
 */
#include "app/data/observed_queries.h"

#include "ui-library/query/client.h"

namespace velpra::ui::data {

bool search_retry_rule(std::uint32_t attempt, const std::string& error) {
  // `attempt` counts from 0 and the text must match exactly.
  return attempt == 0 && error != kRateLimitText;
}

void invalidate_db_queries(fw::App& app) {
  using namespace vorl::query;
  auto client = query_client(app);
  auto filter = key_prefix_filter({KeySegment::fixed(kDbSegment)});
  client->invalidate_query_entries(client->collect_matching_query_entries(filter, app), true,
                                   RefetchType::Active, app);
}

}  // namespace velpra::ui::data
