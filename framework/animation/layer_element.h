#pragma once
// The element that draws its child inside an animated layer of the window: when it is laid out
// (prepaint, bounds known) it hands the window its layer animation; prepaint and paint of the
// child run inside the layer, so the child's hitboxes and painting follow the layer's presented
// transform. Hooks let the element above add its own work inside the layer.

#include <functional>

#include "framework/animation/layer.h"
#include "framework/element/element.h"
#include "framework/window/window.h"

namespace fw {

struct LayerHooks {
  // The layer animation for this frame, from the element's bounds.
  std::move_only_function<LayerAnimation(const Bounds&, Window&, App&)> animation;
  // Runs inside the layer after the child's prepaint (hitboxes that move with the layer).
  std::move_only_function<void(const Bounds&, Window&, App&)> prepaint;
  // Runs inside the layer after the child's paint (listeners).
  std::move_only_function<void(const Bounds&, Window&, App&)> paint;
};

class LayerElement final : public Element {
 public:
  LayerElement(ElementId id, AnyElement child, LayerHooks hooks)
      : id_(std::move(id)), child_(std::move(child)), hooks_(std::move(hooks)) {}
  const ElementId* id() const override { return &id_; }
  layout::NodeId request_layout(Window& window, App& app) override;
  void prepaint(const Bounds& bounds, Window& window, App& app) override;
  void paint(const Bounds& bounds, Window& window, App& app) override;

 private:
  ElementId id_;
  AnyElement child_;
  LayerHooks hooks_;
};

}  // namespace fw
