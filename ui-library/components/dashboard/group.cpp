/*
 * Builds a dashboard group's box and hands its shared state to the components inside. Rendering
 * reads flags and width from keyed state, packs them into a context and wraps the root in an
 * element that has this context on a global stack during layout. Prepaint then writes the measured
 * width back to the same state, so a new width reaches the context on a later render. Flag setters
 * go the other way: called from inside the group, they store the flag or tell the caller.
 */
#include "ui-library/components/dashboard/group.h"

#include <cmath>
#include <utility>

#include "framework/element/div.h"
#include "ui-library/components/layout/breakpoints.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

// Lays its root out with the group's context on the stack, then keeps the measured width.
class DashboardGroupElement final : public fw::Element {
 public:
  DashboardGroupElement(fw::Entity<float> width, fw::AnyElement root, DashboardContext context)
      : width_(std::move(width)), root_(std::move(root)), context_(std::move(context)) {}

  fw::layout::NodeId request_layout(fw::Window& window, fw::App& app) override {
    auto& stack = app.global_or_default<DashboardContextStack>().entries;
    const std::size_t depth = stack.size();
    // Pushes a copy, so the element still has its context if layout is requested again.
    stack.push_back(context_);
    fw::layout::NodeId node = root_.request_layout(window, app);
    // The subtree may not leave its own groups behind; restore exactly what was found.
    auto& after = app.global<DashboardContextStack>().entries;
    // With one outer group on the stack `depth` is 1; this group makes it 2, and the resize drops
    // it back to 1. A sibling laid out next then sees the outer context again.
    after.resize(depth);
    return node;
  }

  void prepaint(const fw::Bounds& bounds, fw::Window& window, fw::App& app) override {
    const float measured = bounds.size.width;
    // Notifies only on a stored change; doing so on every prepaint would ask for a new draw each
    // time.
    width_.update(app, [&](float& stored, fw::Context<float>& cx) {
      if (store_group_width(stored, measured)) cx.notify();
    });
    root_.prepaint(window, app);
  }

  void paint(const fw::Bounds&, fw::Window& window, fw::App& app) override {
    root_.paint(window, app);
  }

 private:
  fw::Entity<float> width_;
  fw::AnyElement root_;
  DashboardContext context_;
};

// A flag's value for this render and the setter that goes with it.
struct BoundFlag {
  bool value = false;
  DashboardFlagSetter setter;
};

// Picks between a flag the caller controls and one kept in `state`. A controlled flag never
// touches `state`, so a stored value reappears if the caller later stops passing one.
BoundFlag bind_group_flag(const fw::Entity<bool>& state, std::optional<bool> controlled,
                          const DashboardFlagSetter& on_change, fw::App& app) {
  if (controlled) {
    if (on_change) return {*controlled, on_change};
    // An empty function rather than a null pointer, so components inside a group can call the
    // setter without checking it.
    return {*controlled,
            std::make_shared<const std::function<void(bool, fw::Window&, fw::App&)>>(
                [](bool, fw::Window&, fw::App&) {})};
  }
  // keyed_flag_setter: store, tell the caller, draw again.
  auto setter = std::make_shared<const std::function<void(bool, fw::Window&, fw::App&)>>(
      [weak = state.downgrade(), on_change](bool value, fw::Window& window, fw::App& a) {
        (void)weak.update(a, [&](bool& flag, fw::Context<bool>& cx) {
          // The setter holds the state weakly, so it does not keep it alive. There is no equality
          // check: setting true over true still notifies and calls back.
          flag = value;
          cx.notify();
        });
        if (on_change) (*on_change)(value, window, a);
        window.refresh();
      });
  return {state.read(app), std::move(setter)};
}

}  // namespace

// Compares with the last stored width, so small steps add up: from 1000, a measured 1000.4 is
// ignored and 1000.8 is then stored. A NaN measurement fails the comparison and is ignored too.
bool store_group_width(float& stored, float measured) {
  if (!(std::fabs(measured - stored) > 0.5f)) return false;
  stored = measured;
  return true;
}

DashboardContext current_dashboard_context(fw::Window& window, fw::App& app) {
  if (const auto* stack = app.try_global<DashboardContextStack>();
      stack != nullptr && !stack->entries.empty()) {
    // Returned by value, because the stack entry is gone once the group's layout ends.
    return stack->entries.back();
  }
  DashboardContext fallback;
  fallback.width = window.viewport_size().width;
  fallback.viewport_width = fallback.width;
  return fallback;
}

fw::AnyElement DashboardGroup::render(fw::Window& window, fw::App& app) && {
  // The state keys derive from `id`, so groups in one window need different ids to keep their
  // flags and widths apart.
  fw::Entity<float> width_state = window.with_keyed_state<float>(fw::child_id(id, "width"), app, 0.0f);
  fw::Entity<bool> open_state =
      window.with_keyed_state<bool>(fw::child_id(id, "sidebar-open"), app, false);
  fw::Entity<bool> collapsed_state =
      window.with_keyed_state<bool>(fw::child_id(id, "sidebar-collapsed"), app, false);
  fw::Entity<bool> search_state =
      window.with_keyed_state<bool>(fw::child_id(id, "search-open"), app, false);

  const BoundFlag open = bind_group_flag(open_state, sidebar_open, on_sidebar_open_change, app);
  const BoundFlag collapsed =
      bind_group_flag(collapsed_state, sidebar_collapsed, on_sidebar_collapsed_change, app);
  const BoundFlag search = bind_group_flag(search_state, search_open, on_search_open_change, app);

  DashboardContext context;
  context.viewport_width = viewport_width ? *viewport_width : reached_breakpoint_width(window);
  const float measured = width_state.read(app);
  // 0 is the initial state and means not measured yet.
  if (measured > 0) {
    context.width = measured;
  } else {
    context.width = viewport_width ? *viewport_width : window.viewport_size().width;
  }
  // `persistent` outranks `storage`: when it is off, even a storage given by the caller is left
  // out.
  if (persistent) context.storage = storage ? storage : default_dashboard_storage(app);
  context.set_sidebar_open = open.setter;
  context.set_sidebar_collapsed = collapsed.setter;
  context.set_search_open = search.setter;
  context.storage_key = storage_key;
  context.unit = unit;
  context.sidebar_open = open.value;
  context.sidebar_collapsed = collapsed.value;
  context.search_open = search.value;

  const theme::ResolvedTheme& t = theme::current_resolved_theme(app);
  fw::Div root;
  root.id(id);
  root.relative().w_full().h_full().flex().flex_row().overflow_hidden().bg(t.surface);
  for (auto& child : children) root.child(std::move(child));
  // The element receives the same width entity that was read above, which is how its measurement
  // gets back to this method.
  return fw::AnyElement(
      DashboardGroupElement(width_state, fw::AnyElement(std::move(root)), std::move(context)));
}

}  // namespace vorl::components
