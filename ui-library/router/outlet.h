#pragma once
// Putting a router's chain on the screen. `RouterView` hosts a router's screen and its root
// outlet; an `OutletView` per depth draws the view of the route matched there, building it only
// when the chain id at its depth changes; `WindowRoot` is the root view of a secondary routed
// window. Views left by a keep-alive route wait in a small cache with their element states
// (scroll offsets, inputs), so that going back shows the same view as it was. UI thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "framework/app/app.h"
#include "framework/element/element.h"
#include "framework/element/element_id.h"
#include "framework/window/focus.h"
#include "framework/window/view.h"
#include "framework/window/window.h"
#include "ui-library/router/router.h"

namespace vorl::router {

// A left view waiting to be shown again, with the element states of its subtree.
struct CachedView {
  fw::AnyView view;
  std::uint64_t chain_id = 0;
  fw::ElementStateStash element_states;
};

// Shared by the outlets of one `RouterView`; oldest first.
struct KeepAliveCache {
  std::vector<CachedView> entries;
  std::size_t limit = 3;
};

class OutletView {
 public:
  struct Current {
    fw::AnyView view;
    std::uint64_t chain_id = 0;
    bool keep_alive = false;
  };

  OutletView(std::size_t depth, std::shared_ptr<OutletSlots> slots,
             std::shared_ptr<KeepAliveCache> cache, fw::App& app);

  fw::AnyElement render(fw::Window& window, fw::Context<OutletView>& cx);

  std::size_t depth() const { return depth_; }
  const std::optional<Current>& current() const { return current_; }
  bool rendered() const { return rendered_; }
  const KeepAliveCache& cache() const { return *cache_; }
  const fw::FocusHandle& focus_handle() const { return focus_handle_; }

 private:
  void stash_current(fw::Window& window, fw::App& app);

  std::size_t depth_;
  std::shared_ptr<OutletSlots> slots_;
  std::shared_ptr<KeepAliveCache> cache_;
  OutletSlot slot_;
  std::optional<Current> current_;
  bool rendered_ = false;
  fw::GlobalElementId path_;  // the container's id path at the last render
  fw::FocusHandle focus_handle_;
};

fw::Entity<OutletView> new_outlet_view(std::shared_ptr<OutletSlots> slots,
                                       std::shared_ptr<KeepAliveCache> cache, std::size_t depth,
                                       fw::App& app);

// The id of the box a route view is drawn in; its element states live under it.
fw::ElementId route_view_element_id(std::uint64_t chain_id);
// The id of an outlet's container.
fw::ElementId outlet_element_id(std::size_t depth);

// Leaves a view: a keep-alive view goes to the end of the cache with its element states (taken
// out of the window from `view_path`), replacing an entry of the same chain id; the oldest entry
// goes when the cache is over its limit. Other views are dropped, and no longer render alone.
void stash_route_view(KeepAliveCache& cache, OutletView::Current left,
                      const fw::GlobalElementId& view_path, fw::Window& window, fw::App& app);

// Sets the key context "Router" and answers the history actions and the mouse's back and forward
// buttons.
struct RouterView {
  std::shared_ptr<RouterState> router;
  fw::Entity<OutletView> outlet;
  fw::AnyElement render(fw::Window& window, fw::Context<RouterView>& cx);
};

// The router's view with its root outlet and a keep-alive cache of the router's limit.
fw::Entity<RouterView> new_router_view(std::shared_ptr<RouterState> router, fw::App& app);

struct WindowRoot {
  fw::AnyView view;
  fw::AnyElement render(fw::Window& window, fw::Context<WindowRoot>& cx);
};

fw::Entity<WindowRoot> new_window_root(fw::AnyView view, fw::App& app);

}  // namespace vorl::router
