#pragma once
// A route loader backed by the query cache: the route's two key texts and the context of its
// depth become a query (key and options); loading has that query's entry fetched, so the page's
// own observer of the same key finds the data, and a later visit finds it cached. UI thread only.

#include <concepts>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "framework/app/app.h"
#include "ui-library/query/client.h"
#include "ui-library/query/entry.h"
#include "ui-library/query/observer.h"
#include "ui-library/router/route.h"
#include "ui-library/use/effect.h"
#include "ui-library/use/signal.h"

namespace vorl::router {

// The text a load failure shows.
inline constexpr std::string_view kLoadCancelled = "The load was cancelled";

template <class E>
std::string load_error_text(const E& error) {
  if constexpr (std::convertible_to<const E&, std::string_view>) {
    return std::string(std::string_view(error));
  } else {
    return error.display();
  }
}

// The handle a page gets for its loaded query: the options it follows and an observer of them.
template <query::QueryKey K, class D, class E>
class QueryDataHandle final : public RouteDataHandle {
 public:
  using Handle = query::QueryHandle<K, D, E>;
  QueryDataHandle(Handle handle, fw::App& app)
      : handle(std::move(handle), app),
        observer(query::QueryObserver<K, D, E>::observe(this->handle.get_untracked(app), app)) {
    // The observer is the page's: once it lets go of it, a later handle reaches nobody.
    std::weak_ptr<query::QueryObserver<K, D, E>> follow = observer;
    follow_ = use::watch(
        this->handle,
        [follow](const Handle& next, fw::App& a) {
          if (auto o = follow.lock()) o->set_query(next, a);
        },
        app);
  }
  void update_from(RouteLoader& newer, fw::App& app) override;

  use::Signal<Handle> handle;
  std::shared_ptr<query::QueryObserver<K, D, E>> observer;

 private:
  use::EffectDisposer follow_;
};

template <query::QueryKey K, class D, class E = std::string>
class QueryLoader final : public RouteLoader {
 public:
  using Handle = query::QueryHandle<K, D, E>;
  // Builds the query from the key texts, the context of the loader's depth and the App.
  using MakeQuery = std::function<Handle(const std::string& key_a, const std::string& key_b,
                                         const ContextMap& context, fw::App& app)>;

  QueryLoader(std::string key_a, std::string key_b, std::shared_ptr<const MakeQuery> make)
      : key_a_(std::move(key_a)), key_b_(std::move(key_b)), make_(std::move(make)) {}

  // The query (key and options), computed once: the context must be set before.
  Handle query_options(fw::App& app) { return load_route_data(*this, app); }

  bool same_data(const RouteLoader& other) const override {
    const auto* o = dynamic_cast<const QueryLoader*>(&other);
    return o && o->key_a_ == key_a_ && o->key_b_ == key_b_;
  }

  bool cached(fw::App& app) override {
    auto q = query_options(app);
    return query::get_query_data<K, D, E>(*query::query_client(app), q.key, app) != nullptr;
  }

  fw::Task<LoadResult> load(fw::App& app) override {
    auto q = query_options(app);
    auto client = query::query_client(app);
    if (query::get_query_data<K, D, E>(*client, q.key, app))
      return fw::Task<LoadResult>::ready(LoadResult{});
    auto [entry, created] = query::get_or_create_entry<K, D, E>(*client, q.key, q.options, app);
    if (q.options->initial_data) {
      // Nobody observes an entry seeded here and no fetch may follow: releasing it (there is
      // nothing to cancel) starts its collection clock, so unless the page comes to observe it,
      // it goes after its gc time like any entry its last observer left. An entry that fetches
      // starts that clock when its fetch ends.
      if (created) entry->cancel_entry(app);
      // A new entry seeded with initial data needs no fetch.
      if (entry->data_untracked(app)) return fw::Task<LoadResult>::ready(LoadResult{});
    }
    return wait_for(entry->fetch_and_wait(app));
  }

  void preload(fw::Duration fresh_for, fw::App& app) override {
    auto q = query_options(app);
    auto options = std::make_shared<query::QueryOptions<K, D, E>>(*q.options);
    options->stale_time = query::StaleTime::after_duration(fresh_for);
    auto client = query::query_client(app);
    auto done = query::ensure_query_data<K, D, E>(*client, q.key, std::move(options), app);
    // Nobody waits and nothing is reported; the entry keeps any error.
    if (done.valid() && !done.is_finished()) done.detach();
  }

  std::shared_ptr<RouteDataHandle> data_handle(fw::App& app) override {
    return std::make_shared<QueryDataHandle<K, D, E>>(query_options(app), app);
  }

  void set_context(std::shared_ptr<const ContextMap> context) override {
    context_ = std::move(context);
  }

  const std::string& key_a() const { return key_a_; }
  const std::string& key_b() const { return key_b_; }

 private:
  // Builds the query on first use, with an empty context when none was set.
  friend Handle load_route_data(QueryLoader& loader, fw::App& app) {
    if (!loader.query_) {
      if (!loader.context_) loader.context_ = std::make_shared<const ContextMap>();
      Handle made = (*loader.make_)(loader.key_a_, loader.key_b_, *loader.context_, app);
      // A query made meanwhile stays.
      if (!loader.query_) loader.query_ = std::move(made);
    }
    return *loader.query_;
  }

  using Outcome = query::FetchOutcome<D, E>;
  static fw::Task<LoadResult> wait_for(std::optional<fw::OneshotReceiver<Outcome>> receiver) {
    if (!receiver) co_return std::unexpected(RouteError::text(std::string(kLoadCancelled)));
    auto outcome = co_await *receiver;
    if (!outcome) co_return std::unexpected(RouteError::text(std::string(kLoadCancelled)));
    if (!outcome->has_value()) {
      co_return std::unexpected(RouteError::text(load_error_text<E>(*outcome->error())));
    }
    co_return LoadResult{};
  }

  std::string key_a_;
  std::string key_b_;
  std::shared_ptr<const MakeQuery> make_;
  std::shared_ptr<const ContextMap> context_;
  std::optional<Handle> query_;
};

template <query::QueryKey K, class D, class E>
void QueryDataHandle<K, D, E>::update_from(RouteLoader& newer, fw::App& app) {
  if (auto* loader = dynamic_cast<QueryLoader<K, D, E>*>(&newer)) {
    handle.set_always(loader->query_options(app), app);
  }
}

}  // namespace vorl::router
