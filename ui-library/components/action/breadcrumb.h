#pragma once
// `Breadcrumb`: a trail of places drawn as one row (a path's folders, the pages leading to the
// current one). Each place is a link-like item with an optional icon or avatar and a label;
// neighbouring items are divided by a separator; the current place is drawn in the breadcrumb's
// colour. A component: a record built every frame and rendered into one element; the hover flag
// and preload intent of each item live in element state under the item's position. UI thread only.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/element/element.h"
#include "framework/element/element_id.h"
#include "framework/window/window.h"
#include "ui-library/components/data_display/avatar.h"
#include "ui-library/router/location.h"
#include "ui-library/router/preload_intent.h"
#include "ui-library/theme/design.h"

namespace vorl::components {

struct BreadcrumbItem {
  std::optional<Avatar> avatar;  // drawn only without an icon
  std::optional<router::LinkTarget> to;
  std::optional<std::string> label;
  std::optional<std::string> icon;        // wins over the avatar
  std::optional<fw::AnyElement> content;  // replaces icon, avatar, label and trailing
  std::optional<fw::AnyElement> trailing;
  bool disabled = false;
  router::PreloadMode preload = router::PreloadMode::RouterDefault;
  // Whether this is the current place; unset: only the last item is.
  std::optional<bool> current;
};

// The breadcrumb's entry among the providers' component defaults.
struct BreadcrumbDefaults {
  std::optional<std::string> separator_icon;
  std::optional<theme::ColorRole> color;
};

// Told the index (from 0) of a clicked item, in the window it was clicked in.
using BreadcrumbSelect = std::function<void(std::size_t index, fw::Window&, fw::App&)>;

struct Breadcrumb {
  std::vector<BreadcrumbItem> items;
  fw::ElementId id = "breadcrumb";
  std::optional<std::string> separator_icon;
  // Builds each separator (called once per separator); wins over the icon.
  std::shared_ptr<const std::function<fw::AnyElement()>> separator;
  std::shared_ptr<const BreadcrumbSelect> on_select;
  theme::ColorRole color = theme::ColorRole::Primary;  // the current item's text and the ring
  bool color_explicit = false;  // set by the caller: the providers' colour does not replace it

  explicit Breadcrumb(std::vector<BreadcrumbItem> trail) : items(std::move(trail)) {}

  Breadcrumb&& with_id(fw::ElementId i) && { return (id = std::move(i), std::move(*this)); }
  Breadcrumb&& with_separator_icon(std::string name) && {
    return (separator_icon = std::move(name), std::move(*this));
  }
  Breadcrumb&& with_separator(std::function<fw::AnyElement()> make) && {
    separator = std::make_shared<const std::function<fw::AnyElement()>>(std::move(make));
    return std::move(*this);
  }
  Breadcrumb&& with_on_select(BreadcrumbSelect f) && {
    on_select = std::make_shared<const BreadcrumbSelect>(std::move(f));
    return std::move(*this);
  }
  Breadcrumb&& with_color(theme::ColorRole c) && {
    color = c;
    color_explicit = true;
    return std::move(*this);
  }

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

// Whether item `index` of `count` is drawn as the current place.
bool breadcrumb_drawn_current(const BreadcrumbItem& item, std::size_t index, std::size_t count);

}  // namespace vorl::components
