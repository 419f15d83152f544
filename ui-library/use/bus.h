#pragma once
// The event bus: events that come from outside the app's own views (a later start of the program,
// an answer to a system notification, links handed to the program, shared content) reach whoever
// wants them on the UI thread.
//
//  - `Bus<T>`: one entity per event type per app; `publish` emits an event on it and the handlers
//    subscribed to T run in the flush at the end of the current update, in subscription order, each
//    with the same event.
//  - `EventInbox<T>`: one queue per event type per process into which any thread pushes without
//    ever blocking. The type's list function starts, once per app, a listener on the UI thread that
//    takes the events in push order, appends each to the type's list signal (an app-wide signal of
//    everything received so far) and then publishes it on the bus. So a handler that reads the
//    list while it handles an event already sees that event at the end of the list.
//
// Events pushed before the first list call wait in the inbox and are all delivered, in order, once
// the listener runs. When an app ends, its listener hands the queue back to the inbox, so a later
// app of the same process (tests make several) listens to it in turn.
//
// UI thread only, except pushing.

#include <any>
#include <mutex>
#include <optional>
#include <typeindex>
#include <unordered_map>
#include <utility>

#include "framework/app/app.h"
#include "framework/async/channel.h"
#include "ui-library/use/global_signal.h"
#include "ui-library/use/signal.h"

namespace vorl::use {

// The emitter of the events of type T; it holds nothing.
template <class T>
struct Bus {};

// The app's bus entities, one per event type (a global of the app).
struct BusRegistry {
  std::unordered_map<std::type_index, std::any> buses;  // Entity<Bus<T>> under typeid(T)
};

// The app's bus of T, made (with the registry) on first use.
template <class T>
fw::Entity<Bus<T>> bus_entity(fw::App& app);

// Emits `event` on T's bus; handlers run in the flush at the end of the current update.
template <class T>
void publish(T event, fw::App& app);

// Runs `handler(const fw::Entity<Bus<T>>&, const T&, fw::App&)` for every event of T. Ends when the
// handle is dropped, unless detached.
template <class T, class F>
fw::Subscription subscribe(F handler, fw::App& app);

// The same from inside a view: `handler(V&, const fw::Entity<Bus<T>>&, const T&, fw::Context<V>&)`
// runs inside an update of the view; the subscription also ends with the view.
template <class T, class V, class F>
fw::Subscription subscribe(fw::Context<V>& cx, F handler);

// The process-wide queue of one event type.
template <class T>
class EventInbox {
 public:
  // The inbox of T, made on first use by whichever thread comes first.
  static EventInbox& get();

  // Queues the event without blocking; any thread. Dropped only when the queue is gone.
  void push(T event);

  // Takes the receiving end for a listener; nothing when a listener holds it already.
  std::optional<fw::Receiver<T>> take_receiver();

  // Hands a receiving end back (its listener ended).
  void give_back(fw::Receiver<T> receiver);

 private:
  EventInbox() {
    auto [sender, receiver] = fw::unbounded_channel<T>();
    sender_.emplace(std::move(sender));
    receiver_.emplace(std::move(receiver));
  }

  std::mutex mutex_;
  std::optional<fw::Sender<T>> sender_;
  std::optional<fw::Receiver<T>> receiver_;
};

// An inbox type's list signal and delivery. `Marker` names the list (global_signal.h); `deliver`
// runs on the UI thread, inside an update, once per event in push order.
template <class Marker, class T>
Signal<typename Marker::Value> inbox_list(fw::App& app, void (*deliver)(T, fw::App&));

// ---------------------------------------------------------------------------------------------
// Implementation.

template <class T>
fw::Entity<Bus<T>> bus_entity(fw::App& app) {
  if (auto* registry = app.try_global<BusRegistry>()) {
    auto found = registry->buses.find(typeid(T));
    if (found != registry->buses.end())
      return std::any_cast<const fw::Entity<Bus<T>>&>(found->second);
  }
  auto bus = app.new_entity<Bus<T>>(Bus<T>{});
  app.global_or_default<BusRegistry>();
  app.update_global<BusRegistry>(
      [&](BusRegistry& registry, fw::App&) { registry.buses.insert_or_assign(typeid(T), bus); });
  return bus;
}

template <class T>
void publish(T event, fw::App& app) {
  bus_entity<T>(app).update(app,
                            [&](Bus<T>&, fw::Context<Bus<T>>& cx) { cx.emit(std::move(event)); });
}

template <class T, class F>
fw::Subscription subscribe(F handler, fw::App& app) {
  return app.subscribe<T>(bus_entity<T>(app), std::move(handler));
}

template <class T, class V, class F>
fw::Subscription subscribe(fw::Context<V>& cx, F handler) {
  return cx.template subscribe<T>(bus_entity<T>(cx.app()), std::move(handler));
}

template <class T>
EventInbox<T>& EventInbox<T>::get() {
  static EventInbox inbox;
  return inbox;
}

template <class T>
void EventInbox<T>::push(T event) {
  std::lock_guard lock(mutex_);
  if (sender_) static_cast<void>(sender_->send(std::move(event)));
}

template <class T>
std::optional<fw::Receiver<T>> EventInbox<T>::take_receiver() {
  std::lock_guard lock(mutex_);
  return std::exchange(receiver_, std::nullopt);
}

template <class T>
void EventInbox<T>::give_back(fw::Receiver<T> receiver) {
  std::lock_guard lock(mutex_);
  if (!receiver_) receiver_.emplace(std::move(receiver));
}

namespace detail {

// Holds a listener's receiving end and hands it back to the inbox when the listener goes.
template <class T>
struct InboxLease {
  std::optional<fw::Receiver<T>> receiver;
  explicit InboxLease(fw::Receiver<T> taken) : receiver(std::move(taken)) {}
  InboxLease(InboxLease&& other) noexcept : receiver(std::exchange(other.receiver, std::nullopt)) {}
  InboxLease(const InboxLease&) = delete;
  InboxLease& operator=(const InboxLease&) = delete;
  InboxLease& operator=(InboxLease&&) = delete;
  ~InboxLease() {
    if (receiver) EventInbox<T>::get().give_back(std::move(*receiver));
  }
};

template <class T>
fw::Task<void> inbox_listener(InboxLease<T> lease, void (*deliver)(T, fw::App&), fw::AsyncApp cx) {
  for (;;) {
    auto event = co_await lease.receiver->recv();
    if (!event) co_return;
    auto delivered = cx.update([&](fw::App& app) { deliver(std::move(*event), app); });
    if (!delivered) co_return;
  }
}

}  // namespace detail

template <class Marker, class T>
Signal<typename Marker::Value> inbox_list(fw::App& app, void (*deliver)(T, fw::App&)) {
  if (auto* global = app.try_global<GlobalSignal<Marker>>()) return global->signal;
  auto list = global_signal<Marker>(app);
  if (auto receiver = EventInbox<T>::get().take_receiver()) {
    app.foreground()
        .spawn(detail::inbox_listener<T>(detail::InboxLease<T>(std::move(*receiver)), deliver,
                                         app.to_async()))
        .detach();
  }
  return list;
}

}  // namespace vorl::use
