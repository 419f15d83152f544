/*
 * Drives an owned element through layout, prepaint and paint, pushing its id around each phase so
 * that state below it is keyed by its path. Layout stores the node whose bounds the later phases
 * read, and both do nothing until it has run. Prepaint may skip an element that is out of reach,
 * and paint then follows that decision.
 */
#include "framework/element/element.h"

#include "framework/element/text.h"
#include "framework/window/window.h"

namespace fw {

void Element::prepaint(const Bounds&, Window&, App&) {}
void Element::paint(const Bounds&, Window&, App&) {}

AnyElement::AnyElement(std::string text) : AnyElement(Text(std::move(text))) {}

// Small enough that the box sharing one (a table cell's) fits a 32-byte block with its count.
static_assert(sizeof(AnyElement) == 16);

AnyElement::~AnyElement() = default;

layout::NodeId AnyElement::request_layout(Window& window, App& app) {
  if (!element_) {
    // An empty element still yields a node, with default style and no children, so a parent can
    // list it like any other child.
    node_ = window.request_layout(Style{}, {});
    laid_out_ = true;
    return node_;
  }
  ++window.layout_requests_;
  // A destructor lowers the count, so it is restored on every way out of this function.
  struct Done {
    Window& w;
    ~Done() { --w.layout_requests_; }
  } done{window};
  const std::uint64_t holds = window.prepaint_holds_;
  node_ = window.with_id(element_->id(), [&] { return element_->request_layout(window, app); });
  // A count that changed during the call, say from 4 to 5, means this element or a descendant held
  // its prepaint, so it must not be skipped later.
  holds_prepaint_ = window.prepaint_holds_ != holds;
  laid_out_ = true;
  return node_;
}

void AnyElement::prepaint(Window& window, App& app) {
  out_of_reach_ = false;
  if (!element_ || !laid_out_) return;
  Bounds bounds = window.layout_bounds(node_);
  const ElementId* id = element_->id();
  // Out of reach, it waits as built: its states stay for when it comes back into reach.
  if (id && !holds_prepaint_ && window.out_of_reach(bounds)) {
    out_of_reach_ = true;
    ++window.out_of_reach_count_;
    window.note_views_within(node_);
    window.with_id(id, [&] {
      window.record_element_bounds(bounds);
      // This must run inside with_id, where the current global id is this element's own path.
      window.keep_element_states(window.current_global_id());
    });
    return;
  }
  window.with_id(id, [&] {
    if (id) window.record_element_bounds(bounds);
    element_->prepaint(bounds, window, app);
  });
}

void AnyElement::paint(Window& window, App& app) {
  if (!element_ || !laid_out_ || out_of_reach_) return;
  Bounds bounds = window.layout_bounds(node_);
  window.with_id(element_->id(), [&] { element_->paint(bounds, window, app); });
}

void AnyElement::layout_as_root(Point origin, layout::AvailableSize available, Window& window,
                                App& app) {
  // The request comes first because it creates the node that compute_layout works on; prepaint and
  // paint are left to the caller.
  auto node = request_layout(window, app);
  window.compute_layout(node, available, origin);
}

Bounds AnyElement::bounds(const Window& window) const {
  if (!laid_out_) return {};
  return window.layout_bounds(node_);
}

}  // namespace fw
