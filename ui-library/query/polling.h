#pragma once
// Polling while something is busy: an observer bound to a plain handle, with a refetch interval
// added to a copy of the handle while a boolean signal holds. A watch on the signal rebinds the
// observer in place whenever the flag changes (both handles name the same entry), and ends with
// the observer. A rebind that brings the interval arms it, so polling also starts when the flag
// turns true after the binding; a rebind without it stops the ticks.
//
// UI thread only.

#include <memory>
#include <optional>
#include <utility>

#include "framework/app/app.h"
#include "ui-library/query/observer.h"
#include "ui-library/use/effect.h"
#include "ui-library/use/signal.h"

namespace vorl::query {

// `plain`, or a copy of it whose options carry `interval` when `busy`.
template <QueryKey K, class D, class E>
QueryHandle<K, D, E> polling_handle(const QueryHandle<K, D, E>& plain, bool busy,
                                    fw::Duration interval) {
  if (!busy || !plain.options) return plain;
  auto options = std::make_shared<QueryOptions<K, D, E>>(*plain.options);
  options->refetch_interval = interval;
  return QueryHandle<K, D, E>{plain.key, std::move(options), plain.select};
}

// Points an observer at a handle.
struct SetQuery {
  template <class Observer, class Handle>
  void operator()(Observer& observer, Handle handle, fw::App& app) const {
    observer.set_query(std::move(handle), app);
  }
};

// Binds `observer` for the current value of `busy` and keeps it bound that way until the
// observer is dropped; `point(observer, handle, app)` does each binding.
template <QueryKey K, class D, class E, class Point = SetQuery>
void bind_polling_observer(const std::shared_ptr<QueryObserver<K, D, E>>& observer,
                           QueryHandle<K, D, E> plain, const use::Signal<bool>& busy,
                           fw::Duration interval, fw::App& app, Point point = {}) {
  point(*observer, polling_handle(plain, busy.get(app), interval), app);
  std::weak_ptr<QueryObserver<K, D, E>> weak = observer;
  auto effect = use::watch(
      busy,
      [weak, plain = std::move(plain), interval, point](const bool& now_busy, fw::App& a) {
        auto o = weak.lock();
        if (!o) return false;
        point(*o, polling_handle(plain, now_busy, interval), a);
        return true;
      },
      app);
  observer->set_on_drop([effect = std::move(effect)]() mutable { effect.dispose(); });
}

}  // namespace vorl::query
