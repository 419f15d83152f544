#pragma once
// Views: entities whose value renders an element, `AnyElement render(Window&, Context<T>&)`. The
// render runs inside an update of the entity, with the view marked as the one being drawn. A view
// embedded as a child renders every frame its parent renders; a cached view (`cached(style)`) is
// laid out in a box of that style and reuses its last output (scene, hitboxes, element state)
// unless it, a view drawn inside it, or an entity it depends on was notified, or its box changed
// (a changed view that renders alone, `render_alone`, is drawn anew in it, the rest reused).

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

namespace detail {
// What renders a view: its entity, held strongly, or weakly where the window keeps a view between
// frames without keeping it alive.
class ViewSource {
 public:
  virtual ~ViewSource() = default;
  virtual AnyElement render(Window& window, App& app) const = 0;
  virtual std::shared_ptr<const ViewSource> weak() const = 0;
  virtual bool alive() const = 0;
};

template <class T>
class WeakViewSource final : public ViewSource,
                             public std::enable_shared_from_this<WeakViewSource<T>> {
 public:
  explicit WeakViewSource(WeakEntity<T> entity) : entity_(std::move(entity)) {}
  AnyElement render(Window& window, App& app) const override {
    auto entity = entity_.upgrade();
    if (!entity) return AnyElement();
    return entity->update(
        app, [&](T& value, Context<T>& cx) { return AnyElement(value.render(window, cx)); });
  }
  std::shared_ptr<const ViewSource> weak() const override { return this->shared_from_this(); }
  bool alive() const override { return entity_.upgrade().has_value(); }

 private:
  WeakEntity<T> entity_;
};

template <class T>
class EntityViewSource final : public ViewSource {
 public:
  explicit EntityViewSource(Entity<T> entity) : entity_(std::move(entity)) {}
  AnyElement render(Window& window, App& app) const override {
    return entity_.update(
        app, [&](T& value, Context<T>& cx) { return AnyElement(value.render(window, cx)); });
  }
  std::shared_ptr<const ViewSource> weak() const override {
    return std::make_shared<const WeakViewSource<T>>(entity_.downgrade());
  }
  bool alive() const override { return true; }

 private:
  Entity<T> entity_;
};
}  // namespace detail

class AnyView {
 public:
  template <Render T>
  AnyView(const Entity<T>& entity)
      : id_(entity.id()),
        type_name_(diag::type_name<T>()),
        source_(std::make_shared<const detail::EntityViewSource<T>>(entity)) {}

  // The same view, laid out in a box of `style` and reusing its last output while unchanged.
  AnyView cached(const StyleRefinement& style) const;

  EntityId entity_id() const { return id_; }
  std::string_view type_name() const { return type_name_; }
  bool is_cached() const { return cache_style_.has_value(); }
  const std::optional<StyleRefinement>& cache_style() const { return cache_style_; }

  // Renders the view (inside an update of its entity).
  AnyElement render(Window& window, App& app) const { return source_->render(window, app); }

  // The same view without keeping its entity alive; it renders nothing once that is released.
  AnyView weak() const;
  bool alive() const { return source_->alive(); }

  AnyElement into_element() &&;

 private:
  EntityId id_;
  std::string_view type_name_;
  std::shared_ptr<const detail::ViewSource> source_;
  std::optional<StyleRefinement> cache_style_;
};

}  // namespace fw
