/*
 * Wraps a child in a window layer keyed by the element's global id. Prepaint registers the
 * animation, then prepaint and paint each enter the layer under that same id and bounds, running
 * the child before the matching hook.
 */
#include "framework/animation/layer_element.h"

#include "framework/window/window.h"

namespace fw {

layout::NodeId LayerElement::request_layout(Window& window, App& app) {
  if (child_) return child_.request_layout(window, app);
  // Without a child, a default-styled node still takes part in layout.
  return window.request_layout(Style{}, {});
}

void LayerElement::prepaint(const Bounds& bounds, Window& window, App& app) {
  const GlobalElementId& id = window.current_global_id();
  if (hooks_.animation) window.set_layer_animation(id, hooks_.animation(bounds, window, app));
  window.with_animated_layer(id, bounds, [&] {
    if (child_) child_.prepaint(window, app);
    if (hooks_.prepaint) hooks_.prepaint(bounds, window, app);
  });
}

void LayerElement::paint(const Bounds& bounds, Window& window, App& app) {
  window.with_animated_layer(window.current_global_id(), bounds, [&] {
    if (child_) child_.paint(window, app);
    if (hooks_.paint) hooks_.paint(bounds, window, app);
  });
}

}  // namespace fw
