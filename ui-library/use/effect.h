#pragma once
// Effects: code that runs in the flush at the end of an update after signals it follows changed.
//
//  - A watch follows one signal given explicitly. It runs after each change of that signal (once
//    per flush, with the latest value), never at creation; reads inside it subscribe nothing.
//  - A tracked effect runs at the next flush and then after a change of any signal it read in its
//    latest run; its sources are collected anew on every run.
// An effect ends when its callback returns false, when it is left without sources (a tracked run
// that read nothing, a watched signal that went away), or when its disposer runs.
//
// Views need nothing from here: a view that reads signals while it draws is re-rendered when they
// change (runtime.h, view observers).
//
// UI thread only. Watching with another app than the signal's stops the program ("a signal was
// used with an App it does not belong to").

#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "framework/app/app.h"
#include "ui-library/use/signal.h"

namespace vorl::use {

// Owns an effect: disposes it when dropped (or at `dispose()`), unless detached. Does not keep the
// runtime alive, and does nothing once the effect has ended on its own.
class [[nodiscard]] EffectDisposer {
 public:
  EffectDisposer() = default;
  EffectDisposer(std::weak_ptr<ReactiveRuntime> runtime, NodeRef effect)
      : runtime_(std::move(runtime)), effect_(effect) {}
  EffectDisposer(EffectDisposer&& other) noexcept
      : runtime_(std::move(other.runtime_)), effect_(other.effect_) {}
  EffectDisposer& operator=(EffectDisposer&& other) noexcept;
  EffectDisposer(const EffectDisposer&) = delete;
  EffectDisposer& operator=(const EffectDisposer&) = delete;
  ~EffectDisposer() { dispose(); }

  // Ends the effect now (after its current run, when it is running).
  void dispose();

  // Lets the effect live on with no owner.
  void detach() { runtime_.reset(); }

  // True while the effect lives and this disposer owns it.
  bool is_live() const;

  NodeRef effect() const { return effect_; }

 private:
  std::weak_ptr<ReactiveRuntime> runtime_;
  NodeRef effect_;
};

// Runs `callback(const T&, fw::App&)` after each change of `signal`. A callback returning bool
// ends the watch by returning false.
template <class T, class F>
EffectDisposer watch(const Signal<T>& signal, F callback, fw::App& app);

// Runs `effect(fw::App&)` at the next flush and after changes of what it read. An effect returning
// bool ends by returning false.
template <class F>
EffectDisposer tracked_effect(F effect, fw::App& app);

// Ends the effect when `owner` is released.
template <class E>
void dispose_on_release(EffectDisposer disposer, const fw::Entity<E>& owner, fw::App& app) {
  app.on_release(owner,
                 [disposer = std::move(disposer)](E&, fw::App&) mutable { disposer.dispose(); })
      .detach();
}

// ---------------------------------------------------------------------------------------------
// Implementation.

namespace detail {

template <class F, class... Args>
bool call_keep(F& callback, Args&&... args) {
  if constexpr (std::is_same_v<std::invoke_result_t<F&, Args...>, bool>) {
    return callback(std::forward<Args>(args)...);
  } else {
    callback(std::forward<Args>(args)...);
    return true;
  }
}

// The callable of a watch: refers to its signal weakly, so that the watch ends quietly once the
// signal or the runtime is gone.
template <class T, class F>
struct WatchWrapper {
  std::weak_ptr<ReactiveRuntime> runtime;
  void* value;
  NodeRef source;
  bool is_computed;
  F callback;

  bool operator()(fw::App& app) {
    auto rt = runtime.lock();
    if (!rt || !node_is_live(*rt, source) || rt->nodes[source.index].refcount == 0) return false;
    retain_signal_node(*rt, source.index);
    const T* current;
    if (is_computed) {
      const auto& stored = *static_cast<const std::optional<T>*>(value);
      if (!stored) panic_computed_value();
      current = &*stored;
    } else {
      current = static_cast<const T*>(value);
    }
    const bool keep = call_keep(callback, *current, app);
    release_signal_node(*rt, source.index);
    return keep;
  }
};

}  // namespace detail

template <class T, class F>
EffectDisposer watch(const Signal<T>& signal, F callback, fw::App& app) {
  auto& rt = *signal.runtime();
  panic_signal_wrong_app(rt, app);
  if (signal.is_computed()) ensure_node_fresh(rt, app, signal.index());
  detail::WatchWrapper<T, F> wrapper{rt.weak_from_this(), signal.value_pointer(), signal.node(),
                                     signal.is_computed(), std::move(callback)};
  const std::uint32_t sources[] = {signal.index()};
  auto effect = create_watch_effect(rt, sources, false, EffectCallable(std::move(wrapper)), app);
  return EffectDisposer(rt.weak_from_this(), effect);
}

template <class F>
EffectDisposer tracked_effect(F effect, fw::App& app) {
  auto rt = reactive_runtime_for_app(app);
  auto node = create_watch_effect(
      *rt, {}, true, EffectCallable([effect = std::move(effect)](fw::App& app) mutable {
        return detail::call_keep(effect, app);
      }),
      app);
  return EffectDisposer(rt, node);
}

}  // namespace vorl::use
