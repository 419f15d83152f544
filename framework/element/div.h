#pragma once
// The container element: a styled box with children. Its hover, active and focus-visible
// refinements apply over its style while it is hovered, pressed or focused from the keyboard;
// they change painting only, never layout. A div with `display: none` takes no space and is not
// prepainted or painted, but its children are still built, so their element state (and, for a div
// with an id, all state kept under it) stays alive.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "framework/accessibility/accessibility.h"
#include "framework/element/element.h"
#include "framework/style/styled.h"
#include "framework/window/window.h"

namespace fw {

// Called after layout with the div's bounds (window coordinates, before its transform).
using BoundsCallback = std::move_only_function<void(const Bounds&, Window&, App&)>;
// Called after layout with the bounds of the div's children, in order.
using ChildrenBoundsCallback =
    std::move_only_function<void(std::span<const Bounds>, Window&, App&)>;

class Div final : public Element, public Styled<Div> {
 public:
  Div() = default;
  Div(Div&&) noexcept = default;
  Div& operator=(Div&&) noexcept = default;

  Div& id(ElementId id) & { return (id_ = std::move(id), *this); }
  Div&& id(ElementId id) && { return std::move(this->id(std::move(id))); }

  Div& child(AnyElement child) & {
    if (child) children_.push_back(std::move(child));
    return *this;
  }
  Div&& child(AnyElement child) && { return std::move(this->child(std::move(child))); }
  template <class Range>
  Div&& children(Range&& range) && {
    for (auto&& c : range) child(AnyElement(std::move(c)));
    return std::move(*this);
  }

  Div&& hover(StyleRefinement r) && { return (hover_ = std::move(r), std::move(*this)); }
  // Names this div a hover group: descendants' group_hover styles follow the pointer over it.
  Div&& group(std::string name) && { return (group_ = std::move(name), std::move(*this)); }
  // Applies while the pointer is over the nearest enclosing div of group `name`.
  Div&& group_hover(std::string name, StyleRefinement r) && {
    group_hover_ = std::pair(std::move(name), std::move(r));
    return std::move(*this);
  }
  Div&& active(StyleRefinement r) && { return (active_ = std::move(r), std::move(*this)); }
  Div&& focus_visible(StyleRefinement r) && {
    return (focus_visible_ = std::move(r), std::move(*this));
  }
  // Marks the div as a part of a client-drawn title bar (drag, minimise, maximise, close).
  Div&& window_control_area(WindowControlArea area) && {
    return (control_area_ = area, std::move(*this));
  }
  // Pointer events stop here: nothing beneath is hovered (a blocker).
  Div&& block_mouse() && { return (block_mouse_ = true, std::move(*this)); }
  // What assistive technology is told of the div: its node's role, name, states and values. A
  // div without them has no node of its own.
  Div&& accessibility(accessibility::Properties properties) && {
    return (accessibility_ = std::move(properties), std::move(*this));
  }
  Div&& role(accessibility::Role role) && { return (props().role = role, std::move(*this)); }
  Div&& accessible_name(std::string name) && {
    return (props().name = std::move(name), std::move(*this));
  }
  Div&& accessible_description(std::string text) && {
    return (props().description = std::move(text), std::move(*this));
  }
  // The actions assistive technology may ask of the div (it needs properties to have a node).
  Div&& on_accessibility_action(std::vector<accessibility::Action::Kind> kinds,
                                accessibility::ActionHandler handler) && {
    accessibility_actions_ = {
        std::move(kinds), std::make_shared<const accessibility::ActionHandler>(std::move(handler))};
    return std::move(*this);
  }
  const std::optional<accessibility::Properties>& accessibility_properties() const {
    return accessibility_;
  }
  Div&& on_bounds(BoundsCallback f) && { return (on_bounds_ = std::move(f), std::move(*this)); }
  Div&& on_children_bounds(ChildrenBoundsCallback f) && {
    return (on_children_bounds_ = std::move(f), std::move(*this));
  }

  std::optional<ElementId> id() const override { return id_; }
  layout::NodeId request_layout(Window& window, App& app) override;
  void prepaint(const Bounds& bounds, Window& window, App& app) override;
  void paint(const Bounds& bounds, Window& window, App& app) override;

  // The hitbox of this frame (after prepaint), if the div has one.
  std::optional<HitboxId> hitbox() const { return hitbox_; }

 private:
  friend class Styled<Div>;
  StyleRefinement& style_refinement() { return refinement_; }

  template <class F>
  void in_scope(const Bounds& bounds, Window& window, F&& f);
  accessibility::Properties& props() {
    if (!accessibility_) accessibility_.emplace();
    return *accessibility_;
  }

  std::optional<ElementId> id_;
  StyleRefinement refinement_;
  std::optional<StyleRefinement> hover_, active_, focus_visible_;
  std::optional<std::string> group_;
  std::optional<std::pair<std::string, StyleRefinement>> group_hover_;
  std::optional<HitboxId> group_hitbox_;
  bool block_mouse_ = false;
  std::optional<WindowControlArea> control_area_;
  BoundsCallback on_bounds_;
  ChildrenBoundsCallback on_children_bounds_;
  std::vector<AnyElement> children_;
  std::optional<accessibility::Properties> accessibility_;
  accessibility::Actions accessibility_actions_;
  Style style_;
  std::optional<HitboxId> hitbox_;
};

inline Div div() { return Div(); }

}  // namespace fw
