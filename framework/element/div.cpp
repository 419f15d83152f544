#include "framework/element/div.h"

#include <limits>

#include "framework/window/window.h"

namespace fw {
namespace {

// The clip a div puts on its children: its bounds on each axis that does not overflow visibly.
std::optional<Bounds> child_mask(const Style& style, const Bounds& bounds) {
  bool x = style.layout.overflow_x != layout::Overflow::Visible;
  bool y = style.layout.overflow_y != layout::Overflow::Visible;
  if (!x && !y) return std::nullopt;
  constexpr float kFar = 1e9f;
  Bounds mask = bounds;
  if (!x) {
    mask.origin.x = -kFar;
    mask.size.width = 2 * kFar;
  }
  if (!y) {
    mask.origin.y = -kFar;
    mask.size.height = 2 * kFar;
  }
  return mask;
}

}  // namespace

layout::NodeId Div::request_layout(Window& window, App& app) {
  style_ = to_style(refinement_);
  std::vector<layout::NodeId> nodes;
  nodes.reserve(children_.size());
  window.with_direction(style_.layout.direction, [&] {
    window.with_text_style(&style_.text, [&] {
      for (auto& c : children_) nodes.push_back(c.request_layout(window, app));
    });
  });
  if (style_.layout.display == layout::Display::None) {
    // Built but not laid out: the children's nodes stay detached and nothing is drawn.
    if (id_) window.keep_element_states(window.current_global_id());
    return window.request_layout(style_, {});
  }
  return window.request_layout(style_, nodes);
}

template <class F>
void Div::in_scope(const Bounds& bounds, Window& window, F&& f) {
  auto body = [&] {
    window.with_opacity(style_.opacity, [&] {
      window.with_direction(style_.layout.direction,
                            [&] { window.with_text_style(&style_.text, std::forward<F>(f)); });
    });
  };
  if (style_.transform) {
    window.with_transform(to_matrix(*style_.transform, bounds), body);
  } else {
    body();
  }
}

void Div::prepaint(const Bounds& bounds, Window& window, App& app) {
  if (style_.layout.display == layout::Display::None) return;
  if (on_bounds_) on_bounds_(bounds, window, app);
  if (on_children_bounds_) {
    std::vector<Bounds> list;
    list.reserve(children_.size());
    for (const auto& c : children_) list.push_back(c.bounds(window));
    on_children_bounds_(list, window, app);
  }
  in_scope(bounds, window, [&] {
    // The node takes the div's own transform, as its painting does.
    if (accessibility_) {
      window.begin_accessibility_node(*accessibility_, bounds, id_.has_value());
      if (accessibility_actions_.handler) window.set_accessibility_actions(accessibility_actions_);
    }
    if (hover_ || active_ || focus_visible_ || block_mouse_ || style_.cursor || group_ ||
        control_area_) {
      // A group's look is its descendants': its hover changes redraw like a hover style.
      hitbox_ = window.insert_hitbox(
          bounds, block_mouse_ ? HitboxBehavior::BlockMouse : HitboxBehavior::Normal,
          hover_.has_value() || group_.has_value(), style_.cursor);
      if (control_area_) window.set_window_control_area(*hitbox_, *control_area_);
    }
    if (group_hover_) group_hitbox_ = window.group_hitbox(group_hover_->first);
    auto mask = child_mask(style_, bounds);
    auto run = [&] {
      for (auto& c : children_) c.prepaint(window, app);
    };
    auto grouped = [&] {
      if (group_ && hitbox_) {
        window.with_group(*group_, *hitbox_, run);
      } else {
        run();
      }
    };
    if (mask) {
      window.with_content_mask(*mask, grouped);
    } else {
      grouped();
    }
    if (accessibility_) window.end_accessibility_node();
  });
}

void Div::paint(const Bounds& bounds, Window& window, App& app) {
  if (style_.layout.display == layout::Display::None) return;
  Style look = style_;
  bool changed = false;
  if (hover_ && hitbox_ && window.is_hovered(*hitbox_)) {
    refine(look, *hover_);
    changed = true;
  }
  if (group_hover_ && group_hitbox_ && window.is_hovered(*group_hitbox_)) {
    refine(look, group_hover_->second);
    changed = true;
  }
  if (active_ && id_ && window.is_active(window.current_global_id())) {
    refine(look, *active_);
    changed = true;
  }
  if (focus_visible_ && id_ && window.is_focus_visible(window.current_global_id())) {
    refine(look, *focus_visible_);
    changed = true;
  }
  if (changed) {
    // Conditional styles change painting only; the text and opacity of the subtree follow them.
    look.layout = style_.layout;
    style_ = look;
  }
  in_scope(bounds, window, [&] {
    std::vector<BoxShadow> outer, inner;
    for (const auto& s : style_.box_shadow) (s.inset ? inner : outer).push_back(s);
    if (!outer.empty()) window.paint_shadows(bounds, style_.corner_radii, outer);
    const auto& b = style_.layout.border;
    bool border = b.top > 0 || b.right > 0 || b.bottom > 0 || b.left > 0;
    if (style_.background || border) {
      window.paint_quad(PaintQuad{bounds, style_.corner_radii, style_.background, b,
                                  style_.border_color, style_.border_style});
    }
    if (!inner.empty()) window.paint_shadows(bounds, style_.corner_radii, inner);
    auto mask = child_mask(style_, bounds);
    auto run = [&] {
      for (auto& c : children_) c.paint(window, app);
    };
    if (mask) {
      window.with_content_mask(*mask, run);
    } else {
      run();
    }
  });
}

}  // namespace fw
