/*
 * Renders the group by wrapping each item in a flex box pulled back 1 px over its predecessor and
 * adding it to a row or column root. Rendering consumes the group: elements and builders are moved
 * out of `items`, which ends up empty.
 */
#include "ui-library/components/layout/field_group.h"

#include "framework/element/div.h"
#include "framework/window/window.h"

namespace vorl::components {

// The single item is tested first, as it would otherwise count as `First`. Of three mirrored
// items, index 0 gets `Last`, 1 `Middle` and 2 `First`.
GroupPosition field_group_position(std::size_t index, std::size_t count, bool mirror) {
  if (count == 1) return GroupPosition::Only;
  if (index == 0) return mirror ? GroupPosition::Last : GroupPosition::First;
  if (index + 1 == count) return mirror ? GroupPosition::First : GroupPosition::Last;
  return GroupPosition::Middle;
}

fw::AnyElement FieldGroup::render(fw::Window& window, fw::App&) && {
  const std::size_t count = items.size();
  const bool mirror = !vertical && window.layout_direction() == fw::layout::Direction::Rtl;

  fw::Div root = fw::div().relative().flex();
  if (vertical) {
    (void)std::move(root).flex_col();
  } else {
    (void)std::move(root).flex_row();
  }
  // Applied after the direction so that the style can replace it on the root; wrappers and builder
  // contexts still go by `vertical`.
  root.refine_style(style);

  for (std::size_t i = 0; i < count; ++i) {
    fw::AnyElement element;
    if (auto* ready = std::get_if<fw::AnyElement>(&items[i])) {
      element = std::move(*ready);
    } else {
      auto build = std::move(std::get<std::shared_ptr<const FieldGroupBuilder>>(items[i]));
      element = (*build)(FieldGroupContext{vertical, field_group_position(i, count, mirror), size});
    }
    fw::Div wrapper = fw::div().relative().flex();
    if (vertical) (void)std::move(wrapper).flex_col();
    // The first item keeps its place, so the group's starting edge does not shift.
    if (i > 0) {
      if (vertical) {
        (void)std::move(wrapper).mt(fw::px(-1));
      } else {
        (void)std::move(wrapper).margin_start(fw::px(-1));
      }
    }
    root.child(fw::AnyElement(std::move(wrapper).child(std::move(element))));
  }
  items.clear();

  if (id) {
    fw::accessibility::Properties props;
    props.role = fw::accessibility::Role::Group;
    props.orientation = vertical ? fw::accessibility::Orientation::Vertical
                                 : fw::accessibility::Orientation::Horizontal;
    (void)std::move(root).id(*id).accessibility(std::move(props));
  }
  return fw::AnyElement(std::move(root));
}

}  // namespace vorl::components
