#include "ui-library/components/icon.h"

#include <numbers>

#include "framework/element/div.h"
#include "framework/element/media.h"
#include "ui-library/components/icon_names.h"
#include "ui-library/theme/design.h"

namespace vorl::components {

fw::AnyElement Icon::render(fw::Window&, fw::App& app) && {
  const theme::ResolvedTheme& th = theme::current_resolved_theme(app);
  const fw::Hsla colour = color_.value_or(th.text_body);

  fw::Div box = fw::div();
  box.id(name_).flex().items_center().justify_center().flex_none().size(fw::px(size_));
  // Set in place: the rvalue setters return the same div.
  if (label_) (void)std::move(box).role(fw::accessibility::Role::Image).accessible_name(*label_);

  SharedSvg document = svg_;
  bool multicolour = false;
  if (!document) {
    std::string resolved = resolve_themed_icon_name(th, name_);
    if (resolved != name_ && !lookup_icon_svg(app, resolved)) resolved = name_;
    document = lookup_icon_svg(app, resolved);
    multicolour = icon_registry(app).find_color_image(resolved) != nullptr;
  }
  if (!document) return fw::AnyElement(std::move(box));

  if (multicolour) {
    box.child(fw::svg(*document).size(fw::px(size_)));
  } else {
    box.child(fw::svg(*document)
                  .size(fw::px(size_))
                  .color(colour)
                  .rotation(rotation_ * 2 * std::numbers::pi_v<float>));
  }
  return fw::AnyElement(std::move(box));
}

}  // namespace vorl::components
