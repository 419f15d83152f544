#pragma once
// The element model. A frame is built from elements: views render them, then each element asks
// for its layout node (children first), is prepainted with its laid-out bounds (hitboxes, state
// for painting, deferred layers) and is painted. An element object lives for one frame and may
// keep whatever it computes in one phase for the next as members.
//
// Elements with an id extend the global id path while their phases run, so that the element state
// their subtree keeps is keyed under them. A custom element drives its children's phases itself
// and may run code around them (push a context, then call the child, then pop it).

#include <concepts>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "framework/element/element_id.h"
#include "framework/element/element_pool.h"
#include "framework/geometry/geometry.h"
#include "framework/layout/layout_tree.h"

namespace fw {

class App;
class Window;
class AnyElement;

class Element {
 public:
  virtual ~Element() = default;
  // Elements live for one frame: their boxes come from the element pool.
  FW_POOLED_ALLOCATION

  // The element's own id, if it has one; it lives as long as the element (asked in every phase,
  // so it is not copied).
  virtual const ElementId* id() const { return nullptr; }

  // Renders what the element still has to render and returns its layout node.
  virtual layout::NodeId request_layout(Window& window, App& app) = 0;

  // `bounds` is the element's laid-out border box in window coordinates (before any transform).
  virtual void prepaint(const Bounds& bounds, Window& window, App& app);
  virtual void paint(const Bounds& bounds, Window& window, App& app);

  // True when the element holds plain data only (no handles, callbacks or state of the UI
  // thread), so that it may be dropped on any thread.
  virtual bool drops_anywhere() const { return false; }
};

// A record rendered once per frame into one element. Its render runs lazily, inside the layout
// request of the element it becomes, so that context its ancestors push is in force.
template <class C>
concept Component = !std::derived_from<C, Element> && !requires(C c) {
  std::move(c).into_element();
}
&&requires(C c, Window& w, App& a) {
  { std::move(c).render(w, a) } -> std::convertible_to<AnyElement>;
};

// A type that turns itself into an element (views do).
template <class T>
concept IntoElement = requires(T t) {
  { std::move(t).into_element() } -> std::same_as<AnyElement>;
};

// An owned element of any kind; empty elements take no space and paint nothing.
class AnyElement {
 public:
  AnyElement() = default;
  explicit AnyElement(std::unique_ptr<Element> element)
      : element_(std::move(element)), drops_anywhere_(element_ && element_->drops_anywhere()) {}
  // Taken by reference so that an element built in place is moved once, into its box.
  template <class E>
    requires std::derived_from<std::remove_cvref_t<E>, Element>
  AnyElement(E&& element)  // NOLINT: any element converts
      : element_(std::make_unique<std::remove_cvref_t<E>>(std::forward<E>(element))),
        drops_anywhere_(element_->drops_anywhere()) {}
  // Taken by reference too: a component is moved once, into its element.
  template <class C>
    requires Component<std::remove_cvref_t<C>>
  AnyElement(C&& component);  // NOLINT: any component converts
  template <IntoElement T>
  AnyElement(T value) : AnyElement(std::move(value).into_element()) {}
  // A text element with the inherited text style.
  AnyElement(std::string text);
  AnyElement(const char* text) : AnyElement(std::string(text)) {}

  AnyElement(AnyElement&&) noexcept = default;
  AnyElement& operator=(AnyElement&&) noexcept = default;
  ~AnyElement();

  explicit operator bool() const { return element_ != nullptr; }
  Element* get() const { return element_.get(); }
  // An empty element, or one whose `drops_anywhere` holds. Kept beside the pointer, so that a list
  // of many elements is sorted by it without reading the elements.
  bool drops_anywhere() const { return !element_ || drops_anywhere_; }

  // The phases, with the element's id pushed while each runs.
  layout::NodeId request_layout(Window& window, App& app);
  void prepaint(Window& window, App& app);
  void paint(Window& window, App& app);

  // Requests the layout and lays the element out on its own, in `available` room, with its
  // top-left corner at `origin` (window coordinates). For elements placed outside the tree's
  // layout: list rows, cached views.
  void layout_as_root(Point origin, layout::AvailableSize available, Window& window, App& app);

  std::optional<layout::NodeId> layout_id() const {
    return laid_out_ ? std::optional(node_) : std::nullopt;
  }

  // The laid-out bounds in window coordinates (after layout).
  Bounds bounds(const Window& window) const;

 private:
  std::unique_ptr<Element> element_;
  layout::NodeId node_{};
  bool laid_out_ = false;  // `node_` holds its layout node
  bool drops_anywhere_ = false;
  bool holds_prepaint_ = false;  // it or a descendant held its prepaint while laid out
  bool out_of_reach_ = false;    // skipped in this frame's prepaint, so in its paint too
};

// The element a component becomes.
template <class C>
class ComponentElement final : public Element {
 public:
  template <class A>
  explicit ComponentElement(A&& component) : component_(std::forward<A>(component)) {}
  layout::NodeId request_layout(Window& window, App& app) override {
    rendered_ = AnyElement(std::move(*component_).render(window, app));
    component_.reset();
    return rendered_.request_layout(window, app);
  }
  void prepaint(const Bounds&, Window& window, App& app) override {
    rendered_.prepaint(window, app);
  }
  void paint(const Bounds&, Window& window, App& app) override { rendered_.paint(window, app); }

 private:
  std::optional<C> component_;
  AnyElement rendered_;
};

template <class C>
  requires Component<std::remove_cvref_t<C>>
AnyElement::AnyElement(C&& component)
    : element_(std::make_unique<ComponentElement<std::remove_cvref_t<C>>>(
          std::forward<C>(component))) {}

}  // namespace fw
