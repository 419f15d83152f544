#pragma once
// The empty-state block: a centred panel saying that a list or page has nothing to show, with a
// leading visual (an icon in a filled circle, a spinner while loading, or the caller's element),
// a title, a balanced description, action buttons and a footer. Its only state is the balanced
// split of the description. UI thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/element/element.h"
#include "framework/style/style.h"
#include "framework/window/window.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/forms/size.h"

namespace vorl::components {

enum class EmptyVariant : std::uint8_t {
  Inverted = 0,
  Bordered = 1,
  Tinted = 2,
  TintedBordered = 3,
  Plain = 4
};

struct Empty {
  explicit Empty(fw::ElementId id) : id(std::move(id)) {}

  std::optional<fw::StyleRefinement> style;  // merged over the root last
  fw::ElementId id;                          // "empty-" and the title
  std::optional<std::shared_ptr<const std::string>> title;
  std::optional<std::shared_ptr<const std::string>> description;
  std::optional<std::string> icon;
  std::shared_ptr<fw::AnyElement> avatar;   // when there is no icon and it is not loading
  std::shared_ptr<fw::AnyElement> leading;  // replaces the whole leading visual
  std::shared_ptr<fw::AnyElement> header;   // replaces leading visual, title and description
  std::vector<Button> actions;
  std::shared_ptr<fw::AnyElement> actions_element;  // replaces the row of buttons
  std::shared_ptr<fw::AnyElement> body;             // replaces the whole actions area
  std::shared_ptr<fw::AnyElement> footer;
  bool loading = false;
  std::string loading_icon = "i-lucide-loader-circle";
  int heading_level = 2;
  ComponentSize size = ComponentSize::Md;
  EmptyVariant variant = EmptyVariant::Bordered;

  Empty&& with_description(std::string text) && {
    return (description = std::make_shared<const std::string>(std::move(text)), std::move(*this));
  }
  Empty&& with_loading(bool on) && { return (loading = on, std::move(*this)); }
  Empty&& with_action(Button b) && { return (actions.push_back(std::move(b)), std::move(*this)); }
  Empty&& with_size(ComponentSize s) && { return (size = s, std::move(*this)); }
  Empty&& with_variant(EmptyVariant v) && { return (variant = v, std::move(*this)); }
  Empty&& with_heading_level(int level) && { return (heading_level = level, std::move(*this)); }
  Empty&& with_style(fw::StyleRefinement s) && { return (style = std::move(s), std::move(*this)); }
  Empty&& with_avatar(fw::AnyElement e) && {
    return (avatar = std::make_shared<fw::AnyElement>(std::move(e)), std::move(*this));
  }
  Empty&& with_leading(fw::AnyElement e) && {
    return (leading = std::make_shared<fw::AnyElement>(std::move(e)), std::move(*this));
  }
  Empty&& with_header(fw::AnyElement e) && {
    return (header = std::make_shared<fw::AnyElement>(std::move(e)), std::move(*this));
  }
  Empty&& with_actions_element(fw::AnyElement e) && {
    return (actions_element = std::make_shared<fw::AnyElement>(std::move(e)), std::move(*this));
  }
  Empty&& with_body(fw::AnyElement e) && {
    return (body = std::make_shared<fw::AnyElement>(std::move(e)), std::move(*this));
  }
  Empty&& with_footer(fw::AnyElement e) && {
    return (footer = std::make_shared<fw::AnyElement>(std::move(e)), std::move(*this));
  }

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

Empty new_empty_state(std::string_view title);
Empty new_empty_state_from_string(std::string title);
Empty new_empty_state_from_shared(std::shared_ptr<const std::string> title);
// The reader's "page missing" icon and the like.
Empty set_empty_state_icon(Empty empty, std::string icon);

// The root's padding by the reached window-width breakpoint: 16 px below 640, 24 from 640, 32
// from 1024.
float empty_state_padding(float reached_breakpoint);

}  // namespace vorl::components
