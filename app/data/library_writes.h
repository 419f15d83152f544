#pragma once
// The options every write of the library database runs with: no key, no scope, one attempt, an
// empty context. After a write that succeeded the caller's success callback (which tells the sync
// controllers) runs; then, after a success or a failure alike, every "db" query is marked stale,
// so the pages show what the database really holds (a write over several statements may have
// left some written). The sync controllers only restart their delayed passes, so they read the
// database well after the lists went stale. A failure's text and payload go to the caller's
// failure callback. The write touches only the local database, so it runs at once even while the
// client counts the application as offline: a write parked until the network returns would be
// lost with the application closed in between.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "framework/app/app.h"
#include "framework/async/task.h"
#include "app/data/observed_queries.h"
#include "src/records/ids.h"
#include "ui-library/query/mutation.h"

// A failed write over one series reports its payload by the library's own type names, not as a
// std::pair.
template <>
struct vorl::query::PayloadTypeName<velpra::records::SeriesRef> {
  static std::string_view name() { return "(velpra::domain::SourceId, velpra::domain::MangaId)"; }
};

namespace velpra::ui::data {

// A write's outcome: nothing on success, the storage error's display text on failure.
using WriteResult = std::expected<std::monostate, std::string>;

template <class V>
using LibraryWriteOptions = vorl::query::MutationOptions<V, std::monostate, std::string>;

// Called on the UI thread after a failed write with the error text and the payload.
template <class V>
using WriteErrorFn = std::function<void(const std::string&, const V&, fw::App&)>;

// Every query whose key begins with "db".
inline vorl::query::QueryFilter db_queries_filter() {
  using namespace vorl::query;
  return key_prefix_filter({KeySegment::fixed(kDbSegment)});
}

template <class V>
LibraryWriteOptions<V> new_library_write_mutation(
    std::function<fw::Task<WriteResult>(V, vorl::query::FetcherContext)> write,
    std::function<void(fw::App&)> on_success, WriteErrorFn<V> on_error = {}) {
  using namespace vorl::query;
  LibraryWriteOptions<V> options;
  options.mutation_fn = std::move(write);
  if (on_success) {
    options.on_success = [on_success = std::move(on_success)](const std::monostate&, const V&,
                                                              const std::monostate&, QueryClient&,
                                                              fw::App& app) { on_success(app); };
  }
  if (on_error) {
    options.on_error = [on_error = std::move(on_error)](const std::string& error, const V& payload,
                                                        const std::monostate&, QueryClient&,
                                                        fw::App& app) {
      on_error(error, payload, app);
    };
  }
  options.invalidates = [](const V&, const MutationOutcome<std::monostate, std::string>&) {
    return std::optional<QueryFilter>(db_queries_filter());
  };
  options.retry = 0;
  options.network_mode = NetworkMode::Always;
  return options;
}

}  // namespace velpra::ui::data
