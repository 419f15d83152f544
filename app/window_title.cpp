#include "app/window_title.h"

#include "app/appearance/panel.h"

#include <memory>
#include <utility>

#include "app/start/brand.h"
#include "base/images/decode.h"
#include "framework/accessibility/accessibility.h"
#include "framework/element/div.h"
#include "framework/element/media.h"
#include "framework/element/text.h"
#include "ui-library/components/window.h"
#include "ui-library/launch/launch.h"
#include "ui-library/router/router.h"
#include "ui-library/theme/design.h"

namespace velpra::ui {
namespace {

// The logo as a picture, made once per app: the launcher's decoded program icon when it set one,
// else the compiled-in icon decoded here (tests run without the launcher).
struct TitleBarLogo {
  std::shared_ptr<const fw::RenderImage> picture;
};

}  // namespace

std::shared_ptr<const fw::RenderImage> app_logo(fw::App& app) {
  if (const auto* icon = app.try_global<vorl::launch::AppIcon>()) return icon->render;
  if (const auto* logo = app.try_global<TitleBarLogo>()) return logo->picture;
  std::shared_ptr<const fw::RenderImage> picture;
  if (auto decoded = velpra::images::decode(start::window_icon_png());
      decoded && !decoded->frames.empty()) {
    picture = vorl::launch::premultiplied_bgra(decoded->frames.front().image);
  }
  app.set_global(TitleBarLogo{picture});
  return picture;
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
  const auto at = title.rfind(kCrumbDash);
  if (at == std::string_view::npos) return {std::string(title), std::nullopt};
  return {std::string(title.substr(0, at)), std::string(title.substr(at + kCrumbDash.size()))};
}

fw::AnyElement WindowTitle::render(fw::Window& window, fw::Context<WindowTitle>& cx) {
  return render_title_bar(*this, window, cx.app());
}

fw::AnyElement render_title_bar(const WindowTitle& view, fw::Window& window, fw::App& app) {
  const std::optional<std::string> page_title = view.outlet.read(app).router->title.get(app);
  const vorl::theme::ResolvedTheme& theme = vorl::theme::current_resolved_theme(app);

  auto brand = fw::div()
                   .id("titlebar-brand")
                   .flex()
                   .items_center()
                   .gap(fw::rems(0.5f))
                   .min_w(fw::px(0));
  const auto logo = app_logo(app);
  brand.child(fw::AnyElement(
      fw::LoadedImg(
          fw::ElementId("titlebar-logo"),
          [logo](fw::Window&, fw::App&)
              -> std::optional<std::expected<std::shared_ptr<const fw::RenderImage>, std::string>> {
            if (!logo) return std::unexpected(std::string("no logo"));
            return logo;
          })
          .w(fw::px(18))
          .h(fw::px(18))
          .flex_none()));
  brand.child(fw::AnyElement(
      title_bar_text("titlebar-product", "Velpra", theme.text_strong).font_weight(700)));
  if (page_title) {
    auto crumbs = split_page_title(*page_title);
    brand.child(
        fw::AnyElement(title_bar_text("titlebar-separator", "/", theme.text_faint).flex_none()));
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
  bar.style.background = fw::Fill(theme.surface);
  fw::accessibility::Properties group;
  group.role = fw::accessibility::Role::Group;
  group.name = "Title bar";
  return fw::AnyElement(fw::div()
                            .id("titlebar-group")
                            .w_full()
                            .h_full()
                            .accessibility(std::move(group))
                            .child(std::move(bar).render(window, app)));
}

}  // namespace velpra::ui
