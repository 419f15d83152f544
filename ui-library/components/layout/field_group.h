#pragma once
// `FieldGroup`: several controls joined into one unit (a path input with its "Browse" button).
// Items sit in a row or a column, each overlapping its predecessor by 1 px so that neighbouring
// borders merge; items built by a callback learn their place (only, first, middle, last, mirrored
// in a right-to-left row), the orientation and the size, and shape their corners for it. UI
// thread only.

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "framework/element/element.h"
#include "framework/element/element_id.h"
#include "framework/style/style.h"
#include "ui-library/components/action/group.h"
#include "ui-library/components/forms/size.h"

namespace vorl::components {

// What a builder is told of its place in the group.
struct FieldGroupContext {
  bool vertical = false;
  GroupPosition position = GroupPosition::Only;
  ComponentSize size = ComponentSize::Md;
  GroupOrientation orientation() const {
    return vertical ? GroupOrientation::Vertical : GroupOrientation::Horizontal;
  }
  friend bool operator==(const FieldGroupContext&, const FieldGroupContext&) = default;
};

using FieldGroupBuilder = std::function<fw::AnyElement(const FieldGroupContext&)>;
// A ready element, used as it is, or a builder called once while the group renders.
using FieldGroupItem = std::variant<fw::AnyElement, std::shared_ptr<const FieldGroupBuilder>>;

struct FieldGroup {
  fw::StyleRefinement style;  // over the root's own style
  std::vector<FieldGroupItem> items;
  std::optional<fw::ElementId> id;  // with an id the group is an accessible group
  bool vertical = false;
  ComponentSize size = ComponentSize::Md;

  FieldGroup&& item(fw::AnyElement element) && {
    items.emplace_back(std::move(element));
    return std::move(*this);
  }
  FieldGroup&& item(FieldGroupBuilder build) && {
    items.emplace_back(std::make_shared<const FieldGroupBuilder>(std::move(build)));
    return std::move(*this);
  }
  FieldGroup&& with_id(fw::ElementId i) && { return (id = std::move(i), std::move(*this)); }
  FieldGroup&& with_vertical(bool on) && { return (vertical = on, std::move(*this)); }
  FieldGroup&& with_size(ComponentSize s) && { return (size = s, std::move(*this)); }
  FieldGroup&& with_style(fw::StyleRefinement s) && {
    return (style = std::move(s), std::move(*this));
  }

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

// The place of item `index` of `count`: `Only` for one item; the first and last swap when
// `mirror` (a horizontal group in a right-to-left window).
GroupPosition field_group_position(std::size_t index, std::size_t count, bool mirror);

}  // namespace vorl::components
