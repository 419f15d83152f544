/*
 * Builds the element tree of a window's title bar from the page title held by the router behind
 * the view's outlet. Each render reads that title and the current theme, splits the title into a
 * head and an optional tail, and lays out logo, product name and crumbs in one flex row. That row
 * and the theme menu are then handed to the library's bar, which renders the whole.
 */
#include "app/window_title.h"

#include "app/appearance/panel.h"

#include <memory>
#include <utility>

#include "app/start/brand.h"
#include "framework/element/div.h"
#include "framework/element/media.h"
#include "framework/element/text.h"
#include "ui-library/components/window.h"
#include "ui-library/router/router.h"
#include "ui-library/theme/design.h"

namespace velpra::ui {

const fw::SvgDocument& app_logo_image() {
  // Made on first use and kept for the process: every window's title bar and sidebar share it.
  static const fw::SvgDocument logo{std::string(start::logo_svg())};
  return logo;
}

// Width and height are both `size` and flex_none stops a tight row from squeezing the box, so the
// logo stays square.
fw::AnyElement app_logo_element(const char* id, fw::layout::Length size) {
  return fw::AnyElement(fw::div().id(id).w(size).h(size).flex_none().child(
      fw::AnyElement(fw::svg(app_logo_image()).size_full())));
}

namespace {

// " – ": a space, an en dash (U+2013) and a space.
constexpr std::string_view kCrumbDash = " \xE2\x80\x93 ";

fw::Div title_bar_text(const char* id, std::string text, fw::Hsla colour) {
  return fw::div()
      .id(id)
      .text_size(fw::rems(0.875f))
      .line_height(fw::LineHeight{fw::LineHeight::Unit::Rem, 1.25f})
      .text_color(colour)
      .child(fw::AnyElement(fw::text(std::move(text))));
}

}  // namespace

TitleCrumbs split_page_title(std::string_view title) {
  // Searching from the end keeps earlier dashes in the head: "A – B – C" gives "A – B" and "C".
  const auto at = title.rfind(kCrumbDash);
  if (at == std::string_view::npos) return {std::string(title), std::nullopt};
  // The dash is 5 bytes in UTF-8, so "Frieren – Chapter 12" is cut at 7 and its tail starts at 12.
  // A title that ends in the dash gets an empty tail, not a missing one.
  return {std::string(title.substr(0, at)), std::string(title.substr(at + kCrumbDash.size()))};
}

fw::AnyElement WindowTitle::render(fw::Window& window, fw::Context<WindowTitle>& cx) {
  return render_title_bar(*this, window, cx.app());
}

fw::AnyElement render_title_bar(const WindowTitle& view, fw::Window& window, fw::App& app) {
  const std::optional<std::string> page_title = view.outlet.read(app).router->title.get(app);
  const vorl::theme::ResolvedTheme& theme = vorl::theme::current_resolved_theme(app);

  // The zero minimum width lets the row shrink below its content, without which the head inside
  // could not truncate.
  auto brand = fw::div()
                   .id("titlebar-brand")
                   .flex()
                   .items_center()
                   .gap(fw::rems(0.5f))
                   .min_w(fw::px(0));
  brand.child(app_logo_element("titlebar-logo", fw::px(18)));
  brand.child(fw::AnyElement(
      title_bar_text("titlebar-product", "Velpra", theme.text_strong).font_weight(700)));
  if (page_title) {
    auto crumbs = split_page_title(*page_title);
    brand.child(
        fw::AnyElement(title_bar_text("titlebar-separator", "/", theme.text_faint).flex_none()));
    // Only the head gives way in a narrow window; the slashes and the tail are flex_none and keep
    // their full width.
    brand.child(
        fw::AnyElement(title_bar_text("titlebar-head", std::move(crumbs.head), theme.text_muted)
                           .min_w(fw::px(0))
                           .truncate()));
    if (crumbs.tail) {
      brand.child(fw::AnyElement(
          title_bar_text("titlebar-separator-tail", "/", theme.text_faint).flex_none()));
      brand.child(fw::AnyElement(
          title_bar_text("titlebar-tail", std::move(*crumbs.tail), theme.text_body).flex_none()));
    }
  }

  // The bar itself is the library's: the brand leads, the appearance menu is its one tool, and
  // the caption buttons sit on the right.
  vorl::components::TitleBar bar;
  bar.id = fw::ElementId("titlebar");
  bar.height = 40;
  bar.leading = fw::AnyElement(std::move(brand));
  bar.centre_children.push_back(appearance::theme_menu(window, app));
  return std::move(bar).render(window, app);
}

}  // namespace velpra::ui
