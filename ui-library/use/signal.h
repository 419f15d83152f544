#pragma once
// `Signal<T>`: the handle through which views and services keep reactive state, either a writable
// value or a value computed from other signals.
//
// A handle owns one count on its node and one share of the app's runtime; copies address the same
// node, and the node is disposed after the last handle goes (at the next creation, write or flush).
// Reading a handle inside a computation, or while a view draws, subscribes that reader; writing it
// stores the value and propagates the change, and the effects and views it reaches run in the flush
// at the end of the current update. Equality is the value type's `operator==` (a NaN never equals
// anything, so it always counts as a change); a type without one can only be written through
// `set_always`, `replace` and `update`.
//
// UI thread only. Misuse stops the program: writing a computed signal ("a computed signal can't be
// set"), writing or watching with another app than the signal's ("a signal was used with an App it
// does not belong to"), a computed value that reads itself ("a computed signal read itself while
// computing").

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "ui-library/use/runtime.h"

namespace vorl::use {

template <class T>
class Signal {
 public:
  using value_type = T;

  // A new writable signal holding `value`.
  Signal(T value, fw::App& app);

  // A signal whose value is `compute(fw::App&) -> T`, computed on its first read and again when
  // read after one of the signals it read changed. An equal result keeps the old value and tells
  // nobody.
  template <class F>
  requires std::convertible_to<std::invoke_result_t<F&, fw::App&>, T>
  static Signal computed(F compute, fw::App& app);

  // A handle to a node made with alloc_node (a plain node holding T, or a computed node holding
  // std::optional<T>); takes one count. Stops the program when the node has no value slot.
  static Signal from_node(std::shared_ptr<ReactiveRuntime> runtime, std::uint32_t index);

  Signal(const Signal& other);
  Signal(Signal&& other) noexcept;
  Signal& operator=(const Signal& other);
  Signal& operator=(Signal&& other) noexcept;
  ~Signal();

  // ---- Reads ----

  // A copy of the value; a tracked read.
  T get(fw::App& app) const requires std::copy_constructible<T> { return read(app, true); }

  // What `reader(const T&)` returns; a tracked read.
  template <class F>
  decltype(auto) with(fw::App& app, F&& reader) const {
    return std::forward<F>(reader)(read(app, true));
  }

  // A copy of the value without subscribing anyone.
  T get_untracked(fw::App& app) const requires std::copy_constructible<T> {
    return read(app, false);
  }

  template <class F>
  decltype(auto) with_untracked(fw::App& app, F&& reader) const {
    return std::forward<F>(reader)(read(app, false));
  }

  // ---- Writes ----

  // Stores `value` when it differs from the current one; an equal value changes nothing. On a
  // computed signal only its current value is accepted (and does nothing).
  void set(T value, fw::App& app) const requires std::equality_comparable<T>;

  // Stores `value` and notifies without comparing.
  void set_always(T value, fw::App& app) const;

  // As set_always, returning the value it replaced.
  T replace(T value, fw::App& app) const;

  // Changes the value in place through `modify(T&)` and notifies without comparing.
  template <class F>
  void update(fw::App& app, F&& modify) const;

  // ---- The node ----

  std::uint32_t index() const { return index_; }
  std::uint32_t generation() const { return generation_; }
  NodeRef node() const { return {index_, generation_}; }
  bool is_computed() const { return is_computed_; }
  const std::shared_ptr<ReactiveRuntime>& runtime() const { return runtime_; }

  // The node's value slot: T for a plain signal, std::optional<T> for a computed one.
  void* value_pointer() const { return value_; }

  friend bool operator==(const Signal& a, const Signal& b) {
    return a.runtime_ == b.runtime_ && a.index_ == b.index_;
  }

 private:
  Signal(std::shared_ptr<ReactiveRuntime> runtime, void* value, NodeRef node, bool computed)
      : runtime_(std::move(runtime)),
        value_(value),
        index_(node.index),
        generation_(node.generation),
        is_computed_(computed) {}

  const T& read(fw::App& app, bool tracked) const;
  T& plain() const { return *static_cast<T*>(value_); }
  void refuse_computed_write() const;
  void release();

  std::shared_ptr<ReactiveRuntime> runtime_;
  void* value_ = nullptr;
  std::uint32_t index_ = kNone;
  std::uint32_t generation_ = 0;
  bool is_computed_ = false;
};

// A writable boolean signal.
inline Signal<bool> create_bool_signal(bool value, fw::App& app) {
  return Signal<bool>(value, app);
}

// ---------------------------------------------------------------------------------------------
// Implementation.

namespace detail {

[[noreturn]] void panic_computed_set();

template <class T, class F>
class ComputeOf final : public ComputeCallable {
 public:
  explicit ComputeOf(F compute) : compute_(std::move(compute)) {}

  bool operator()(ValueSlot& slot, fw::App& app) noexcept override {
    auto& stored = static_cast<ValueSlotOf<std::optional<T>>&>(slot).value;
    T next = compute_(app);
    if constexpr (std::equality_comparable<T>) {
      if (stored && *stored == next) return false;
    }
    stored.emplace(std::move(next));
    return true;
  }

 private:
  F compute_;
};

}  // namespace detail

template <class T>
Signal<T>::Signal(T value, fw::App& app) : runtime_(reactive_runtime_for_app(app)) {
  flush_released_nodes(*runtime_, app);
  auto slot = std::make_unique<ValueSlotOf<T>>(std::move(value));
  value_ = &slot->value;
  auto node = alloc_node(*runtime_, 0, std::move(slot), node_kind::Plain{});
  index_ = node.index;
  generation_ = node.generation;
  runtime_->nodes[index_].refcount = 1;
}

template <class T>
template <class F>
requires std::convertible_to<std::invoke_result_t<F&, fw::App&>, T> Signal<T> Signal<T>::computed(
    F compute, fw::App& app) {
  auto runtime = reactive_runtime_for_app(app);
  flush_released_nodes(*runtime, app);
  auto slot = std::make_unique<ValueSlotOf<std::optional<T>>>();
  void* value = &slot->value;
  auto node = alloc_node(
      *runtime, signal_node_flags::COMPUTED | signal_node_flags::DIRTY, std::move(slot),
      node_kind::Computed{std::make_shared<detail::ComputeOf<T, F>>(std::move(compute))});
  runtime->nodes[node.index].refcount = 1;
  return Signal(std::move(runtime), value, node, true);
}

template <class T>
Signal<T> Signal<T>::from_node(std::shared_ptr<ReactiveRuntime> runtime, std::uint32_t index) {
  auto& node = runtime->nodes[index];
  if (!node.value) panic_node_without_value();
  const bool computed = (node.flags & signal_node_flags::COMPUTED) != 0;
  void* value =
      computed ? static_cast<void*>(&static_cast<ValueSlotOf<std::optional<T>>&>(*node.value).value)
               : static_cast<void*>(&static_cast<ValueSlotOf<T>&>(*node.value).value);
  ++node.refcount;
  return Signal(std::move(runtime), value, {index, node.generation}, computed);
}

template <class T>
Signal<T>::Signal(const Signal& other)
    : runtime_(other.runtime_),
      value_(other.value_),
      index_(other.index_),
      generation_(other.generation_),
      is_computed_(other.is_computed_) {
  if (runtime_) retain_signal_node(*runtime_, index_);
}

template <class T>
Signal<T>::Signal(Signal&& other) noexcept
    : runtime_(std::move(other.runtime_)),
      value_(other.value_),
      index_(other.index_),
      generation_(other.generation_),
      is_computed_(other.is_computed_) {}

template <class T>
Signal<T>& Signal<T>::operator=(const Signal& other) {
  if (this != &other) *this = Signal(other);
  return *this;
}

template <class T>
Signal<T>& Signal<T>::operator=(Signal&& other) noexcept {
  if (this != &other) {
    release();
    runtime_ = std::move(other.runtime_);
    value_ = other.value_;
    index_ = other.index_;
    generation_ = other.generation_;
    is_computed_ = other.is_computed_;
  }
  return *this;
}

template <class T>
Signal<T>::~Signal() {
  release();
}

template <class T>
void Signal<T>::release() {
  if (!runtime_) return;
  release_signal_node(*runtime_, index_);
  runtime_.reset();
}

template <class T>
const T& Signal<T>::read(fw::App& app, bool tracked) const {
  if (is_computed_) ensure_node_fresh(*runtime_, app, index_);
  if (tracked) track_read(*runtime_, index_);
  if (is_computed_) {
    const auto& stored = *static_cast<const std::optional<T>*>(value_);
    if (!stored) panic_computed_value();
    return *stored;
  }
  return plain();
}

template <class T>
void Signal<T>::refuse_computed_write() const {
  if (is_computed_) detail::panic_computed_set();
}

template <class T>
void Signal<T>::set(T value, fw::App& app) const requires std::equality_comparable<T> {
  if (is_computed_) {
    // Setting a computed signal to the value it has is allowed and does nothing.
    if (read(app, false) == value) return;
    detail::panic_computed_set();
  }
  if (plain() == value) return;
  begin_write(*runtime_, app);
  plain() = std::move(value);
  notify_subscribers(*runtime_, index_, app);
}

template <class T>
void Signal<T>::set_always(T value, fw::App& app) const {
  refuse_computed_write();
  begin_write(*runtime_, app);
  plain() = std::move(value);
  notify_subscribers(*runtime_, index_, app);
}

template <class T>
T Signal<T>::replace(T value, fw::App& app) const {
  refuse_computed_write();
  begin_write(*runtime_, app);
  T previous = std::exchange(plain(), std::move(value));
  notify_subscribers(*runtime_, index_, app);
  return previous;
}

template <class T>
template <class F>
void Signal<T>::update(fw::App& app, F&& modify) const {
  refuse_computed_write();
  begin_write(*runtime_, app);
  std::forward<F>(modify)(plain());
  notify_subscribers(*runtime_, index_, app);
}

}  // namespace vorl::use
