/*
 * Turns the fields of an overlay into a list of elements: header row, body, footer row and a close
 * button laid over the corner. Ready-made content short-circuits all of this and is returned
 * alone. Otherwise each part appears only if its fields ask for it, and earlier parts decide the
 * dividing lines of later ones. The list is in drawing order, so the close button has to stay
 * last.
 */
#include "ui-library/components/overlay/body.h"

#include <utility>

#include "framework/element/div.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/providers.h"
#include "ui-library/components/scrolling.h"

namespace vorl::components {
namespace {

// The header and footer rows share one shape.
fw::Div overlay_row() {
  // flex_none keeps these rows at their own height, leaving the body to take up or give way to
  // changes in space.
  return fw::div()
      .flex_none()
      .flex()
      .flex_row()
      .items_center()
      .gap(fw::rems(0.375f))
      .px_(fw::rems(1.5f))
      .py(fw::rems(1));
}

}  // namespace

// The button's visible label is empty, so `label` becomes its accessible name, the only text that
// tells a screen reader what it does.
fw::AnyElement overlay_close_button(const fw::ElementId& id, const CloseButtonSpec& look,
                                    std::string label, OverlayCallback click, fw::Window& window,
                                    fw::App& app) {
  Button button = new_button(id, "");
  button.icon = look.icon;
  button.accessible_label = std::move(label);
  // An empty callback is left off, because the wrapper would otherwise call it on a click.
  if (click) {
    button = button_on_click(std::move(button),
                             [click = std::move(click)](const fw::ClickEvent&, fw::Window& w,
                                                        fw::App& a) { click(w, a); });
  }
  return std::move(button)
      .with_color(look.colour)
      .with_variant(look.variant)
      .with_size(look.size)
      .render(window, app);
}

// Takes `fields` by value because its elements are moved out into the result. With no field set
// the list is empty.
std::vector<fw::AnyElement> render_overlay_body(OverlayBody fields, const fw::ElementId& id,
                                                const theme::ResolvedTheme& theme,
                                                const CloseRequest& close, bool inner_scroll,
                                                const CloseButtonBuilder& close_button,
                                                fw::Window& window, fw::App& app) {
  std::vector<fw::AnyElement> out;
  // Content replaces everything, the close button included, so it must bring its own way to close.
  if (fields.content) {
    out.push_back(std::move(*fields.content));
    return out;
  }

  // A close button alone is enough for a header: the row is then empty but at least 64 px high,
  // which keeps the body from starting under the button.
  const bool has_header = fields.header || !fields.title.empty() || fields.description ||
                          fields.close_button.has_value();
  if (has_header) {
    fw::Div header = overlay_row().min_h(fw::px(64));
    // A custom header takes the place of title, description and header actions, and further down
    // it also suppresses the corner close button.
    if (fields.header) {
      header.child(std::move(*fields.header));
    } else {
      if (auto title = overlay_header(fields.title, fields.description, theme, false)) {
        header.child(std::move(*title));
      }
      if (fields.header_actions) header.child(std::move(*fields.header_actions));
    }
    out.push_back(std::move(header));
  }

  // keep_body yields a body even with no children, which still fills the space between header and
  // footer.
  const bool has_body = !fields.body.empty() || fields.keep_body;
  if (has_body) {
    fw::Div body;
    body.id(fw::child_id(id, "body"));
    // Zero basis and zero minimum height let the body shrink below the height of its children;
    // otherwise long content would push the footer out instead of scrolling.
    body.flex_grow(1).flex_shrink(1).flex_basis(fw::percent(0)).min_h(fw::px(0)).p(fw::rems(1.5f));
    if (has_header) body.border_t(1).border_color(theme.line);
    for (auto& child : fields.body) body.child(std::move(child));
    if (inner_scroll) {
      // make_scrollable gets the handle by pointer and must run before the Scrollbar is built from
      // it, so that both refer to the same scrolling.
      fw::ScrollHandle handle;
      body = make_scrollable(std::move(body), 0, window, &handle);
      body.child(
          Scrollbar{handle, fw::child_id(id, "body-scrollbar"), std::nullopt, 0}.into_element());
    }
    out.push_back(std::move(body));
  }

  if (fields.footer) {
    fw::Div footer = overlay_row();
    // The line separates the footer from something above it; a footer on its own gets none.
    if (has_header || has_body) footer.border_t(1).border_color(theme.line);
    if (fields.footer_end) footer.justify_end();
    footer.child(std::move(*fields.footer));
    out.push_back(std::move(footer));
  }

  if (fields.close_button && !fields.header) {
    // Over the top inline-end corner; last, so it is drawn over the header.
    fw::Div corner = fw::div().absolute().top(fw::rems(1)).inset_inline_end(fw::rems(1));
    std::string label = translate_in_current_locale(fields.close_label_key, {}, app);
    // Captures a copy of `close`, since the click comes after this function has returned and the
    // reference may be gone.
    OverlayCallback click = [close](fw::Window& w, fw::App& a) {
      request_overlay_close(close, w, a);
    };
    const fw::ElementId close_id = fw::child_id(id, "close");
    corner.child(close_button
                     ? close_button(close_id, *fields.close_button, std::move(label),
                                    std::move(click), window, app)
                     : overlay_close_button(close_id, *fields.close_button, std::move(label),
                                            std::move(click), window, app));
    out.push_back(std::move(corner));
  }
  return out;
}

}  // namespace vorl::components
