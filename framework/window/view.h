#pragma once
// Views: entities whose value renders an element, `AnyElement render(Window&, Context<T>&)`. The
// render runs inside an update of the entity, with the view marked as the one being drawn. A view
// embedded as a child renders every frame its parent renders; a cached view (`cached(style)`) is
// laid out in a box of that style and reuses its last output (scene, hitboxes, element state)
// unless it, a view drawn inside it, or an entity it depends on was notified, or its box changed.

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "framework/app/app.h"
#include "framework/element/element.h"
#include "framework/style/style.h"

namespace fw {

class Window;

template <class T>
concept Render = requires(T& value, Window& window, Context<T>& cx) {
  { value.render(window, cx) } -> std::convertible_to<AnyElement>;
};

class AnyView {
 public:
  template <Render T>
  AnyView(const Entity<T>& entity)
      : id_(entity.id()),
        type_name_(diag::type_name<T>()),
        render_(std::make_shared<RenderFn>([entity](Window& window, App& app) {
          return entity.update(
              app, [&](T& value, Context<T>& cx) { return AnyElement(value.render(window, cx)); });
        })) {}

  // The same view, laid out in a box of `style` and reusing its last output while unchanged.
  AnyView cached(const StyleRefinement& style) const;

  EntityId entity_id() const { return id_; }
  std::string_view type_name() const { return type_name_; }
  bool is_cached() const { return cache_style_.has_value(); }
  const std::optional<StyleRefinement>& cache_style() const { return cache_style_; }

  // Renders the view (inside an update of its entity).
  AnyElement render(Window& window, App& app) const { return (*render_)(window, app); }

  AnyElement into_element() &&;

 private:
  using RenderFn = std::function<AnyElement(Window&, App&)>;
  EntityId id_;
  std::string_view type_name_;
  std::shared_ptr<RenderFn> render_;
  std::optional<StyleRefinement> cache_style_;
};

}  // namespace fw
