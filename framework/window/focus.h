#pragma once
// Focus handles. A component makes a handle and an element tracks it (`Div::track_focus`): the
// element can then take the keyboard focus, and key events and actions start at it. A handle
// marked as a tab stop joins the window's tab order, which is the document order of the tab stops
// drawn in the last frame (then by tab index). Handles are copied freely, from any thread; copies
// are one focus target, compared by identity.

#include <atomic>
#include <compare>
#include <cstdint>
#include <functional>
#include <memory>

namespace fw {

class Window;

enum class FocusId : std::uint64_t {};

class FocusHandle {
 public:
  // A new focus target, not a tab stop.
  FocusHandle();

  FocusId id() const { return state_->id; }

  // Joins or leaves the tab order; may change on every render.
  const FocusHandle& tab_stop(bool on) const {
    state_->tab_stop.store(on, std::memory_order_relaxed);
    return *this;
  }
  bool is_tab_stop() const { return state_->tab_stop.load(std::memory_order_relaxed); }
  // Tab stops with a lower index come first; equal indices keep the document order.
  const FocusHandle& tab_index(int index) const {
    state_->tab_index.store(index, std::memory_order_relaxed);
    return *this;
  }
  int tab_index() const { return state_->tab_index.load(std::memory_order_relaxed); }

  // Focuses the handle's element now.
  void focus(Window& window) const;
  // The handle's element is the focused one.
  bool is_focused(const Window& window) const;
  // The focused element is the handle's element or inside it (in the last drawn frame).
  bool contains_focused(const Window& window) const;
  // The handle's element is inside the focused element (or is it).
  bool within_focused(const Window& window) const;

  friend bool operator==(const FocusHandle& a, const FocusHandle& b) { return a.id() == b.id(); }

 private:
  struct State {
    FocusId id{};
    std::atomic<bool> tab_stop{false};
    std::atomic<int> tab_index{0};
  };
  std::shared_ptr<State> state_;
};

}  // namespace fw

template <>
struct std::hash<fw::FocusHandle> {
  std::size_t operator()(const fw::FocusHandle& h) const noexcept {
    return std::hash<std::uint64_t>{}(static_cast<std::uint64_t>(h.id()));
  }
};
