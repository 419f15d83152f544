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
#include "framework/window/platform_window.h"
#include "framework/window/window_host.h"
#include "ui-library/components/icon.h"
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

// One caption button: the window's own hit testing acts on pointer presses; assistive technology
// presses it through its action.
fw::AnyElement caption_button(const char* id, const char* icon, const char* name,
                              fw::WindowControlArea area, const vorl::theme::ResolvedTheme& theme,
                              std::optional<fw::WindowHandle> handle, fw::Window& window,
                              fw::App& app) {
  fw::accessibility::Properties button;
  button.role = fw::accessibility::Role::Button;
  button.name = name;
  auto hover = fw::StyleRefinement{};
  hover.background =
      fw::Fill(area == fw::WindowControlArea::Close ? theme.error : theme.surface_emphasis);
  return fw::AnyElement(
      fw::div()
          .id(id)
          .flex()
          .flex_none()
          .items_center()
          .justify_center()
          .w(fw::px(46))
          .h_full()
          .hover(std::move(hover))
          .window_control_area(area)
          .accessibility(std::move(button))
          .on_accessibility_action(
              {fw::accessibility::Action::Kind::Press},
              [handle, area](const fw::accessibility::Action&, fw::App& a) {
                if (!handle) return;
                static_cast<void>(fw::update_window(
                    a, *handle, [area](fw::Window&, fw::PlatformWindow& native, fw::App&) {
                      switch (area) {
                        case fw::WindowControlArea::Minimize:
                          native.minimize();
                          break;
                        case fw::WindowControlArea::Maximize:
                          native.zoom();
                          break;
                        case fw::WindowControlArea::Close:
                          native.close();  // asks the close handler, as the pointer does
                          break;
                        case fw::WindowControlArea::Drag:
                          break;
                      }
                    }));
              })
          .child(
              vorl::components::Icon(icon).size(16).color(theme.text_muted).render(window, app)));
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
                   .min_w(fw::px(0))
                   .px_(fw::rems(0.75f));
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

  fw::accessibility::Properties group;
  group.role = fw::accessibility::Role::Group;
  group.name = "Title bar";
  const auto handle = fw::window_handle_of(app, window);
  return fw::AnyElement(
      fw::div()
          .id("titlebar")
          .flex()
          .items_center()
          .w_full()
          .h(fw::px(40))
          .flex_none()
          .bg(fw::Fill(theme.surface))
          .border_b(1)
          .border_color(theme.line)
          .accessibility(std::move(group))
          .child(fw::AnyElement(fw::div()
                                    .id("titlebar-drag")
                                    .flex()
                                    .items_center()
                                    .flex_1()
                                    .min_w(fw::px(0))
                                    .h_full()
                                    .overflow_hidden()
                                    .window_control_area(fw::WindowControlArea::Drag)
                                    .child(fw::AnyElement(std::move(brand)))))
          .child(fw::AnyElement(fw::div()
                                    .id("titlebar-tools")
                                    .flex()
                                    .items_center()
                                    .flex_none()
                                    .px_(fw::rems(0.25f))
                                    .child(appearance::theme_menu(window, app))))
          .child(caption_button("titlebar-minimize", "i-lucide-minus", "Minimize",
                                fw::WindowControlArea::Minimize, theme, handle, window, app))
          .child(caption_button("titlebar-maximize", "i-lucide-square", "Maximize",
                                fw::WindowControlArea::Maximize, theme, handle, window, app))
          .child(caption_button("titlebar-close", "i-lucide-x", "Close",
                                fw::WindowControlArea::Close, theme, handle, window, app)));
}

}  // namespace velpra::ui
