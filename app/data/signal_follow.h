#pragma once
// Keeping a page's query observer or entity in step with a signal (header only).
//
//  - follow_signal_with_query re-points an observer at the handle built from the signal's value
//    (or at none). The observer is held weakly: once it is gone the watch does nothing and keeps
//    watching, so it ends with its owner's disposer or its signal.
//  - forward_signal_to_entity runs a step of an entity, inside an update of it, with each new
//    value. Once the entity is released, the next change ends the watch quietly.
//
// The named bodies of the pages (follow_search_input, follow_move_target,
// follow_downloads_activity) are in page_follow.h.
// UI thread only.

#include <memory>
#include <optional>
#include <utility>

#include "framework/app/app.h"
#include "ui-library/query/observer.h"
#include "ui-library/use/effect.h"
#include "ui-library/use/signal.h"

namespace velpra::ui::data {

// Re-points an observer at a handle, or at none.
struct SetObserverQuery {
  template <class Observer, class Handle>
  void operator()(Observer& observer, Handle handle, fw::App& app) const {
    observer.set_query(std::move(handle), app);
  }
};

// Binds `observer` for the signal's current value now and for every later value.
// `build(const T&, fw::App&)` gives a std::optional<QueryHandle<K, D, E>>; `point(observer,
// handle, app)` binds it.
template <vorl::query::QueryKey K, class D, class E, class T, class Build,
          class Point = SetObserverQuery>
vorl::use::EffectDisposer follow_signal_with_query(
    const std::shared_ptr<vorl::query::QueryObserver<K, D, E>>& observer,
    const vorl::use::Signal<T>& signal, Build build, fw::App& app, Point point = {}) {
  point(*observer, build(signal.get_untracked(app), app), app);
  std::weak_ptr<vorl::query::QueryObserver<K, D, E>> weak = observer;
  return vorl::use::watch(
      signal,
      [weak, build = std::move(build), point](const T& value, fw::App& a) {
        if (auto o = weak.lock()) point(*o, build(value, a), a);
        return true;
      },
      app);
}

// Runs `step(Entity&, const T&, fw::Context<Entity>&)` after each change of the signal while the
// entity lives.
template <class Entity, class T, class Step>
vorl::use::EffectDisposer forward_signal_to_entity(fw::WeakEntity<Entity> entity,
                                                   const vorl::use::Signal<T>& signal, Step step,
                                                   fw::App& app) {
  return vorl::use::watch(
      signal,
      [entity = std::move(entity), step = std::move(step)](const T& value, fw::App& a) {
        return entity
            .update(a, [&](Entity& target, fw::Context<Entity>& cx) { step(target, value, cx); })
            .has_value();
      },
      app);
}

}  // namespace velpra::ui::data
