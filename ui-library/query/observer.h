#pragma once
// `QueryObserver`: a view's watch on one query. A view hands it a `QueryHandle` (a key and shared
// options); the observer finds or creates the key's entry, attaches to it (the entry decides
// whether to fetch), and publishes which entry it is bound to in a signal of its own. Reading
// `data` while rendering follows both that binding and the entry's state, so the view renders
// again when either changes. Rebinding to the same entry only replaces options; rebinding to
// another entry attaches the new one before the old one is let go.
//
// A handle may carry a select function: the observer then hands out the function's output for the
// entry's current data (a value of `S`) in place of the data itself.
//
// UI thread only. An observer is dropped without an app: it counts itself out of its entry and,
// when it was the entry's last observer, hands the entry to the client's release channel, whose
// task runs the entry's unobserved step on the next wake.

#include <cassert>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "framework/app/app.h"
#include "framework/diag/panic.h"
#include "ui-library/query/client.h"
#include "ui-library/query/entry.h"
#include "ui-library/query/options.h"
#include "ui-library/use/signal.h"

namespace vorl::query {

// From the entry's data to the value an observer hands out.
template <class D, class S>
using QuerySelect = std::shared_ptr<const std::function<S(const D&)>>;

// What a view asks to watch. With no options the observer watches nothing. Without a select
// function the observer hands out the entry's data itself (`S` is then `D`).
template <QueryKey K, class D, class E = std::string, class S = D>
struct QueryHandle {
  K key;
  std::shared_ptr<const QueryOptions<K, D, E>> options;
  QuerySelect<D, S> select;
};

// The value of an observer's result signal: the bound entry (none while unbound), the
// placeholder shown while that entry has no data and, for a handle with a select function, the
// derived value (none before the entry has data).
template <QueryKey K, class D, class E, class S = D>
struct ObserverResult {
  std::shared_ptr<QueryEntry<K, D, E>> entry;
  std::shared_ptr<const S> placeholder;
  std::optional<use::Signal<std::shared_ptr<const S>>> derived;
};

template <QueryKey K, class D, class E = std::string, class S = D>
class QueryObserver {
 public:
  using Entry = QueryEntry<K, D, E>;
  using Handle = QueryHandle<K, D, E, S>;
  using Options = QueryOptions<K, D, E>;
  using DataPtr = std::shared_ptr<const S>;
  using Result = ObserverResult<K, D, E, S>;
  using Select = QuerySelect<D, S>;

  // Made by create() and observe().
  struct PassKey {
   private:
    friend class QueryObserver;
    PassKey() = default;
  };
  QueryObserver(PassKey, std::shared_ptr<QueryClient> client, fw::App& app)
      : client_(std::move(client)), result_(Result{}, app) {}
  QueryObserver(const QueryObserver&) = delete;
  QueryObserver& operator=(const QueryObserver&) = delete;
  ~QueryObserver();

  // An unbound observer (the client is created on first use).
  static std::shared_ptr<QueryObserver> create(fw::App& app) {
    return std::make_shared<QueryObserver>(PassKey{}, query_client(app), app);
  }
  // An observer bound to `handle`.
  static std::shared_ptr<QueryObserver> observe(Handle handle, fw::App& app) {
    auto observer = create(app);
    observer->set_query(std::move(handle), app);
    return observer;
  }

  // Binds, rebinds or (with no handle or no options) detaches.
  void set_query(std::optional<Handle> handle, fw::App& app);

  // The bound entry's data, else the placeholder, else none; a tracked read of the binding and
  // of the entry's state.
  DataPtr data(fw::App& app) const;
  // The same value without recording a dependency.
  DataPtr peek_data(fw::App& app) const;
  // The bound entry (none while unbound); a tracked read of the binding only. Views read the
  // entry's status and error through it.
  std::shared_ptr<Entry> entry(fw::App& app) const { return result_.get(app).entry; }

  // Asks the bound entry to fetch, restarting a running fetch when the entry has data.
  void refetch(fw::App& app);
  // Asks an infinite query for its next page: only when bound, idle and not removed.
  void fetch_next_page(fw::App& app);
  // Stores the callback run when the observer is dropped; one stored before runs at once.
  void set_on_drop(std::move_only_function<void()> callback);
  // A copy of the bound entry's key.
  std::optional<K> bound_key() const;
  // When set, replaces the options' `enabled`.
  void set_enabled_override(std::optional<bool> enabled) { enabled_override_ = enabled; }

 private:
  struct Binding {
    std::shared_ptr<const Options> options;
    Select select;
    std::shared_ptr<Entry> entry;
    bool enabled = true;
  };

  void unbind(Binding old, fw::App& app) { old.entry->detach_observer(old.enabled, app); }
  // Publishes the bound entry: derived through the binding's select function when it has one.
  void publish_result(std::shared_ptr<Entry> entry, DataPtr placeholder, fw::App& app);

  // Runs the stored callback when destroyed. Declared first, so it is destroyed last: the
  // callback runs after the client handle and the result signal have been let go.
  struct OnDrop {
    std::move_only_function<void()> callback;
    ~OnDrop() {
      if (callback) callback();
    }
  };

  OnDrop on_drop_;
  std::shared_ptr<QueryClient> client_;
  std::optional<Binding> binding_;
  use::Signal<Result> result_;
  bool keep_previous_ = false;
  std::optional<bool> enabled_override_;
};

// ---------------------------------------------------------------------------------------------
// Implementation.

template <QueryKey K, class D, class E, class S>
QueryObserver<K, D, E, S>::~QueryObserver() {
  assert(client_->owner_thread() && "query observers belong to the UI thread");
  if (auto binding = std::exchange(binding_, std::nullopt)) {
    if (binding->entry->drop_observer(binding->enabled)) {
      client_->post_entry_release(std::weak_ptr<ErasedQueryEntry>(binding->entry));
    }
  }
  // The members go next, `on_drop_` last.
}

template <QueryKey K, class D, class E, class S>
void QueryObserver<K, D, E, S>::set_query(std::optional<Handle> handle, fw::App& app) {
  std::optional<Binding> old = std::exchange(binding_, std::nullopt);
  if (!handle || !handle->options) {
    result_.set_always(Result{nullptr, keep_previous_ ? peek_data(app) : nullptr, std::nullopt},
                       app);
    if (old) unbind(std::move(*old), app);
    return;
  }
  const auto& options = handle->options;
  const bool enabled = enabled_override_.value_or(options->enabled);
  keep_previous_ =
      options->placeholder && options->placeholder->kind == Placeholder<D>::Kind::KeepPrevious;
  auto [entry, created] = get_or_create_entry<K, D, E>(*client_, handle->key, options, app);
  static_cast<void>(created);

  if (old && old->entry == entry) {
    // In place: options and counts change; a select function's derived value is rebuilt.
    binding_ = Binding{options, handle->select, entry, enabled};
    entry->rebind_observer(options, old->enabled, enabled, app);
    if (handle->select) {
      publish_result(
          entry, result_.with_untracked(app, [](const Result& r) { return r.placeholder; }), app);
    }
    return;
  }

  DataPtr placeholder;
  if (!entry->data_untracked(app) && options->placeholder) {
    if (options->placeholder->kind == Placeholder<D>::Kind::Compute) {
      if (options->placeholder->compute) {
        D value = options->placeholder->compute();
        if (handle->select) {
          placeholder = std::make_shared<const S>((*handle->select)(value));
        } else if constexpr (std::is_same_v<S, D>) {
          placeholder = std::make_shared<const D>(std::move(value));
        }
      }
    } else {
      placeholder = peek_data(app);  // still the previous result
    }
  }
  binding_ = Binding{options, handle->select, entry, enabled};
  publish_result(entry, std::move(placeholder), app);
  entry->attach_observer(options, enabled, app);
  if (old) unbind(std::move(*old), app);
}

template <QueryKey K, class D, class E, class S>
void QueryObserver<K, D, E, S>::publish_result(std::shared_ptr<Entry> entry, DataPtr placeholder,
                                               fw::App& app) {
  Select select = binding_->select;
  if (!select) {
    if constexpr (!std::is_same_v<S, D>) {
      fw::diag::panic("a query handle whose value is not the data needs a select function");
    }
    result_.set_always(Result{std::move(entry), std::move(placeholder), std::nullopt}, app);
    return;
  }
  auto derived = use::Signal<DataPtr>::computed(
      [entry, select](fw::App& a) -> DataPtr {
        auto data = entry->state().with(a, [](const auto& s) { return s.data; });
        if (!data) return nullptr;
        return std::make_shared<const S>((*select)(*data));
      },
      app);
  result_.set_always(Result{std::move(entry), std::move(placeholder), std::move(derived)}, app);
}

template <QueryKey K, class D, class E, class S>
typename QueryObserver<K, D, E, S>::DataPtr QueryObserver<K, D, E, S>::data(fw::App& app) const {
  return result_.with(app, [&](const Result& r) -> DataPtr {
    if (r.derived) {
      if (auto d = r.derived->get(app)) return d;
    } else if constexpr (std::is_same_v<S, D>) {
      if (r.entry) {
        if (auto d = r.entry->state().with(app, [](const auto& s) { return s.data; })) return d;
      }
    }
    return r.placeholder;
  });
}

template <QueryKey K, class D, class E, class S>
typename QueryObserver<K, D, E, S>::DataPtr QueryObserver<K, D, E, S>::peek_data(
    fw::App& app) const {
  return result_.with_untracked(app, [&](const Result& r) -> DataPtr {
    if (r.derived) {
      if (auto d = r.derived->get_untracked(app)) return d;
    } else if constexpr (std::is_same_v<S, D>) {
      if (r.entry) {
        if (auto d = r.entry->data_untracked(app)) return d;
      }
    }
    return r.placeholder;
  });
}

template <QueryKey K, class D, class E, class S>
void QueryObserver<K, D, E, S>::refetch(fw::App& app) {
  if (binding_) binding_->entry->fetch_entry(true, app);
}

template <QueryKey K, class D, class E, class S>
void QueryObserver<K, D, E, S>::fetch_next_page(fw::App& app) {
  if (!binding_) return;
  auto& entry = *binding_->entry;
  if (entry.has_fetch() || entry.is_removed()) return;
  entry.set_pending_direction(entry.data_untracked(app) ? PageDirection::Next
                                                        : PageDirection::Refetch);
  entry.fetch_entry(false, app);
}

template <QueryKey K, class D, class E, class S>
void QueryObserver<K, D, E, S>::set_on_drop(std::move_only_function<void()> callback) {
  if (auto previous = std::exchange(on_drop_.callback, std::move(callback))) previous();
}

template <QueryKey K, class D, class E, class S>
std::optional<K> QueryObserver<K, D, E, S>::bound_key() const {
  if (!binding_) return std::nullopt;
  return binding_->entry->key();
}

}  // namespace vorl::query
