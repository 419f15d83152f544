#pragma once
// Items that a choice control loads for its search text instead of taking a fixed list. The
// control hands over an `ItemsQuery`: a loader that builds the item source once, and a debounce.
// `ItemsQueryState` is the control's keyed companion: it owns the source, passes the search text
// to it through a signal once the text has stayed unchanged for the debounce (the very first
// text without waiting), drops a wait that a newer text made stale, and gives the control a
// snapshot of the loaded items and the source's two flags on every render. It neither filters
// nor ranks: what the source returns is shown as it comes.
//
// Generic over the item type (the listbox items of the select and input menus, the command
// palette's items). UI thread only: the hand-in runs in an entity update, the apply step on the
// foreground executor after a framework timer.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "framework/app/app.h"
#include "framework/element/element_id.h"
#include "framework/window/window.h"
#include "ui-library/use/signal.h"

namespace vorl::components {

// The search text as the source sees it; nothing until the first text is applied.
using ItemsTermSignal = use::Signal<std::optional<std::string>>;

// Supplied by whoever gives the loader: what it has loaded for the term it reads.
template <class Item>
class ItemsSource {
 public:
  virtual ~ItemsSource() = default;
  // The items loaded so far; null when nothing is loaded.
  virtual std::shared_ptr<const std::vector<Item>> items(fw::App& app) = 0;
  virtual bool is_loading(fw::App& app) = 0;
  // A second flag of the source (the select shows its trigger loading only with both).
  virtual bool is_pending(fw::App& app) = 0;
};

template <class Item>
struct ItemsQuery {
  // Called once per state with the term signal the source is to follow.
  std::function<std::shared_ptr<ItemsSource<Item>>(ItemsTermSignal term, fw::App& app)> loader;
  fw::Duration debounce{};  // zero: every changed text is applied on the executor's next turn
};

template <class Item>
struct ItemsQueryState {
  ItemsTermSignal term;
  std::shared_ptr<ItemsSource<Item>> source;
  fw::Task<void> pending;  // applies the latest text; dropping it cancels the wait
  std::optional<std::string> last_term;
  fw::Duration debounce{};
};

template <class Item>
struct ItemsSnapshot {
  std::shared_ptr<const std::vector<Item>> items;  // never null
  bool is_loading = false;
  bool is_pending = false;
};

// The state kept under `element_id`'s child "items-query", made with `query` on the first call.
// Later calls keep the existing state: another loader or debounce has no effect on it.
template <class Item>
fw::Entity<ItemsQueryState<Item>> use_items_query_state(ItemsQuery<Item> query,
                                                        const fw::ElementId& element_id,
                                                        fw::Window& window, fw::App& app) {
  return window.with_keyed_state<ItemsQueryState<Item>>(
      fw::child_id(element_id, "items-query"), app,
      [&](fw::Context<ItemsQueryState<Item>>& cx) {
        fw::App& a = cx;
        ItemsTermSignal term(std::nullopt, a);
        std::shared_ptr<ItemsSource<Item>> source;
        if (query.loader) source = query.loader(term, a);
        return ItemsQueryState<Item>{std::move(term), std::move(source), fw::Task<void>(),
                                     std::nullopt, query.debounce};
      });
}

// Hands in the control's current search text. An unchanged text does nothing (a running wait
// goes on); a new one replaces the waiting one, applied after the debounce, or on the next turn
// when it is the state's first.
template <class Item>
void set_items_query_term(const fw::Entity<ItemsQueryState<Item>>& state, std::string text,
                          fw::App& app) {
  state.update(app, [&](ItemsQueryState<Item>& s, fw::Context<ItemsQueryState<Item>>& cx) {
    if (s.last_term && *s.last_term == text) return;
    const fw::Duration delay = s.last_term ? s.debounce : fw::Duration::zero();
    s.last_term = text;
    fw::App& a = cx;
    auto task = a.spawn([term = s.term, text = std::move(text),
                         delay](fw::AsyncApp async) -> fw::Task<void> {
      if (delay > fw::Duration::zero()) co_await async.background().timer(delay);
      static_cast<void>(async.update([&](fw::App& app) {
        term.set(std::optional<std::string>(text), app);
      }));
    });
    // The replaced handle goes at the end of this update, cancelling its wait.
    fw::Task<void> stale = std::exchange(s.pending, std::move(task));
  });
}

template <class Item>
ItemsSnapshot<Item> items_query_snapshot(const fw::Entity<ItemsQueryState<Item>>& state,
                                         fw::App& app) {
  const std::shared_ptr<ItemsSource<Item>> source = state.read(app).source;
  ItemsSnapshot<Item> snapshot;
  if (source) {
    snapshot.items = source->items(app);
    snapshot.is_loading = source->is_loading(app);
    snapshot.is_pending = source->is_pending(app);
  }
  if (!snapshot.items) snapshot.items = std::make_shared<const std::vector<Item>>();
  return snapshot;
}

}  // namespace vorl::components
