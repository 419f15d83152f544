/*
 * Draws the matched chain with one outlet per depth, each following the slot of its depth. When
 * the chain id in the slot changes, the outlet first leaves its old view, then takes the new one
 * out of the cache or has the entry's factory build it. A nested entry's factory receives another
 * outlet, one level deeper, which shares the slots and the cache. Element states are found by id
 * path, so the ids used for drawing and for stashing have to agree. The router view hosts the
 * outlet of depth 0 and passes history actions and mouse buttons to the router.
 */
#include "ui-library/router/outlet.h"

#include <algorithm>

#include "framework/element/div.h"
#include "framework/style/style.h"
#include "framework/window/render_alone.h"
#include "ui-library/router/actions.h"

namespace vorl::router {

namespace {
fw::StyleRefinement full_size() {
  fw::StyleRefinement style;
  style.width = fw::layout::percent(100);
  style.height = fw::layout::percent(100);
  return style;
}

// Extends a copy of the parent's path by one id, giving the path of an element with that id drawn
// directly inside the parent.
fw::GlobalElementId child_path(const fw::GlobalElementId& parent, fw::ElementId id) {
  fw::GlobalElementId path = parent;
  path.path.push_back(std::move(id));
  return path;
}
}  // namespace

// The cast keeps distinct chain ids distinct, even those above the signed range.
fw::ElementId route_view_element_id(std::uint64_t chain_id) {
  return fw::ElementId("route", static_cast<std::int64_t>(chain_id));
}

fw::ElementId outlet_element_id(std::size_t depth) {
  return fw::ElementId("outlet", static_cast<std::int64_t>(depth));
}

// `slots_` is declared before `slot_` and so is initialised first. The slot has to be taken
// through the member, as the parameter has been moved from by then.
OutletView::OutletView(std::size_t depth, std::shared_ptr<OutletSlots> slots,
                       std::shared_ptr<KeepAliveCache> cache, fw::App& app)
    : depth_(depth),
      slots_(std::move(slots)),
      cache_(std::move(cache)),
      slot_(slots_->slot(depth, app)) {
  focus_handle_.tab_stop(true);
}

fw::Entity<OutletView> new_outlet_view(std::shared_ptr<OutletSlots> slots,
                                       std::shared_ptr<KeepAliveCache> cache, std::size_t depth,
                                       fw::App& app) {
  return app.new_entity<OutletView>(OutletView(depth, std::move(slots), std::move(cache), app));
}

void stash_route_view(KeepAliveCache& cache, OutletView::Current left,
                      const fw::GlobalElementId& view_path, fw::Window& window, fw::App& app) {
  // A view that is not kept is finished with here: its element states are not taken, and its
  // render-alone mark is removed.
  if (!left.keep_alive) {
    fw::stop_render_alone(app, left.view.entity_id());
    return;
  }
  CachedView cached{.view = std::move(left.view),
                    .chain_id = left.chain_id,
                    .element_states = window.take_element_states(view_path)};
  // An older entry of the same chain id gives way to the new one. Its mark is removed only if it
  // holds a different view; otherwise the view now entering the cache would lose its own.
  std::erase_if(cache.entries, [&](const CachedView& c) {
    if (c.chain_id != cached.chain_id) return false;
    if (c.view.entity_id() != cached.view.entity_id())
      fw::stop_render_alone(app, c.view.entity_id());
    return true;
  });
  cache.entries.push_back(std::move(cached));
  // One removal is enough because a call adds one entry: with a limit of 3, a fourth entry pushes
  // out the first. With a limit of 0 the view just added goes at once.
  if (cache.entries.size() > cache.limit) {
    fw::stop_render_alone(app, cache.entries.front().view.entity_id());
    cache.entries.erase(cache.entries.begin());
  }
}

// Needs `path_` from a render, since the states lie under the container's path plus the id of the
// route view's box.
void OutletView::stash_current(fw::Window& window, fw::App& app) {
  if (!current_) return;
  auto left = std::move(*current_);
  current_.reset();
  auto view_path = child_path(path_, route_view_element_id(left.chain_id));
  stash_route_view(*cache_, std::move(left), view_path, window, app);
}

fw::AnyElement OutletView::render(fw::Window& window, fw::Context<OutletView>& cx) {
  fw::App& app = cx.app();
  std::optional<OutletEntry> entry = slot_.get(app);
  // Set before any stashing below, which builds the path of the view being left from it.
  path_ = child_path(window.current_global_id(), outlet_element_id(depth_));
  // If neither branch runs, the chain id is unchanged and the view stays, even when the entry's
  // context or data differ, as after a change of the query alone.
  if (!entry || entry->kind == OutletKind::Empty || !entry->view_factory) {
    stash_current(window, app);
  } else if (!current_ || current_->chain_id != entry->chain_id) {
    // Focus inside the outlet, nowhere, or on an element no longer drawn follows the new page;
    // focus on a control outside it stays; the first page shown never moves focus.
    bool take_focus =
        rendered_ && (!window.is_focus_drawn() || focus_handle_.contains_focused(window));
    // The view left enters the cache first, so the cache is ordered by the time views were left.
    stash_current(window, app);
    std::optional<CachedView> back;
    // The search comes after the stash, which may evict the very view sought: with a limit of 3
    // and entries 4, 3, 2, leaving 1 drops 4, and a return to 4 builds it anew.
    auto found = std::find_if(cache_->entries.begin(), cache_->entries.end(),
                              [&](const CachedView& c) { return c.chain_id == entry->chain_id; });
    if (found != cache_->entries.end()) {
      back = std::move(*found);
      cache_->entries.erase(found);
    }
    std::optional<fw::AnyView> view;
    if (back) {
      // The states go back before the view is drawn below. Its box id is made from the same chain
      // id as when they were taken, so their paths match again.
      window.put_back_element_states(std::move(back->element_states));
      view = std::move(back->view);
    } else {
      RouteViewContext route{
          .context = entry->context, .data = entry->data, .chain_id = entry->chain_id};
      if (entry->kind == OutletKind::Nested) {
        // The factory gets a pointer to this local, valid only during the call, so a view that
        // draws the child must keep a copy.
        fw::AnyView child(new_outlet_view(slots_, cache_, depth_ + 1, app));
        view = (*entry->view_factory)(route, &child, window, app);
      } else {
        view = (*entry->view_factory)(route, nullptr, window, app);
      }
      // Nothing around a route view reads it (its outlet only draws it, in a box of the outlet's
      // size): a change of the page renders it alone, the views it is drawn in replayed.
      fw::render_alone(app, view->entity_id());
    }
    // `keep_alive` is recorded now because the slot already holds another entry by the time this
    // view is left.
    current_ = Current{
        .view = std::move(*view), .chain_id = entry->chain_id, .keep_alive = entry->keep_alive};
    // Set after `take_focus` was worked out, so the first page sees false. It is never reset, so a
    // page that follows an empty outlet can take focus.
    rendered_ = true;
    if (take_focus) window.defer_focus(focus_handle_);
  }
  // The container is drawn even without a view, so the focus handle stays attached to an element.
  // Its id and that of the box inside must remain those used for `path_` and in `stash_current`.
  auto container = fw::div().id(outlet_element_id(depth_)).size_full().track_focus(focus_handle_);
  if (current_) {
    container.child(fw::div()
                        .id(route_view_element_id(current_->chain_id))
                        .size_full()
                        .child(current_->view.cached(full_size()).into_element()));
  }
  return fw::AnyElement(std::move(container));
}

// One cache serves the outlets of every depth, so the limit counts their kept views together. The
// options and slots are read before the router is moved into the view.
fw::Entity<RouterView> new_router_view(std::shared_ptr<RouterState> router, fw::App& app) {
  auto cache = std::make_shared<KeepAliveCache>();
  cache->limit = static_cast<std::size_t>(router->options().keep_alive_limit);
  auto outlet = new_outlet_view(router->outlet_slots(), std::move(cache), 0, app);
  return app.new_entity<RouterView>(RouterView{.router = std::move(router), .outlet = outlet});
}

fw::AnyElement RouterView::render(fw::Window&, fw::Context<RouterView>&) {
  // The handlers hold the router weakly, so they do not keep it alive.
  std::weak_ptr<RouterState> weak = router;
  auto history = [weak](std::int32_t step) {
    return [weak, step](const fw::Action&, fw::Window& window, fw::App& app) {
      auto r = weak.lock();
      // When the router is gone or leaves the action unanswered, it is passed on for other
      // handlers.
      if (!r || router_view_history_action(*r, step, app) == ActionOutcome::Propagate) {
        window.propagate();
      }
    };
  };
  // Takes the router's own button type; the registrations below pair each value with the
  // framework's button of the same name.
  auto button = [weak](MouseButton which) {
    return [weak, which](const fw::MouseDownEvent&, fw::Window&, fw::App& app) {
      if (auto r = weak.lock()) router_view_mouse_down(*r, which, app);
    };
  };
  return fw::AnyElement(fw::div()
                            .size_full()
                            .key_context(std::string(kRouterKeyContext))
                            .on_action(std::string(kGoBack.name), history(kGoBack.step))
                            .on_action(std::string(kGoForward.name), history(kGoForward.step))
                            .on_mouse_down(fw::MouseButton::Back, button(MouseButton::Back))
                            .on_mouse_down(fw::MouseButton::Forward, button(MouseButton::Forward))
                            .child(fw::AnyView(outlet).into_element()));
}

fw::Entity<WindowRoot> new_window_root(fw::AnyView view, fw::App& app) {
  return app.new_entity<WindowRoot>(WindowRoot{std::move(view)});
}

// Draws a copy of the view handle, so the member is still there for the next render.
fw::AnyElement WindowRoot::render(fw::Window&, fw::Context<WindowRoot>&) {
  return fw::AnyElement(fw::div().size_full().child(fw::AnyView(view).into_element()));
}

}  // namespace vorl::router
