#include "app/shell/tab_bar.h"

#include <array>
#include <utility>

#include "app/shell/sidebar_open.h"
#include "framework/accessibility/accessibility.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "ui-library/components/feedback/alert.h"
#include "ui-library/components/icon.h"
#include "ui-library/router/router.h"
#include "ui-library/theme/design.h"
#include "ui-library/use/device.h"

namespace velpra::ui::shell {
namespace {

using fw::px;
using fw::rems;
using sources::ConnectivityState;

// The device service's feedback kind for a tab press.
constexpr std::uint8_t kTabPressFeedback = 3;

// One tab as the bar draws it. `id` must be unique in the table, because the ids of the pill,
// badge and dot are derived from it.
struct TabEntry {
  Tab tab;
  const char* label;
  const char* icon;
  const char* id;
  std::optional<PageRoute> page;  // none: More
};

// The order here is the order on screen. The table must keep static storage: click handlers hold
// references to its entries after `tab_bar` has returned.
constexpr std::array<TabEntry, 5> kTabs = {{
    {Tab::Home, "Home", "i-lucide-house", "tab-home", PageRoute::Home},
    {Tab::Library, "Library", "i-lucide-library-big", "tab-library", PageRoute::Library},
    {Tab::Updates, "Updates", "i-lucide-bell", "tab-updates", PageRoute::Updates},
    {Tab::Explore, "Explore", "i-lucide-compass", "tab-explore", PageRoute::Explore},
    {Tab::More, "More", "i-lucide-menu", "tab-more", std::nullopt},
}};

// `current` is the value from the render that built the handler. The feedback goes out before any
// check, so a press that navigates nowhere still gives it.
void press_tab(const TabEntry& entry, bool current,
               const std::shared_ptr<vorl::router::RouterState>& router, fw::App& app) {
  vorl::use::send_device_hint(kTabPressFeedback);
  // Returns before `*entry.page` is read below, which would be invalid for More. It sets the flag
  // rather than toggling it, so a second press leaves the drawer open, and it needs no router.
  if (!entry.page) {
    sidebar_open(app).set(true, app);
    return;
  }
  // A null router makes the page tabs do nothing, instead of being dereferenced in the next step.
  if (current || !router) return;
  // With replace, going from Home to Library to Updates by tabs adds no history entries to step
  // back through.
  navigate_to_route(*router, *entry.page, vorl::router::HistoryMode::replace(), app);
}

}  // namespace

// The views in the result point at string literals, so it may be kept for any length of time.
std::optional<TroubleText> trouble_text(ConnectivityState state) {
  switch (state) {
    case ConnectivityState::Online:
      return std::nullopt;
    case ConnectivityState::Offline:
      return TroubleText{
          "i-lucide-wifi-off", "Offline: showing downloaded chapters",
          "Your library and downloads still open; the rest comes back with the connection."};
    case ConnectivityState::SourceNotResponding:
      return TroubleText{
          "i-lucide-cloud-alert", "MangaDex isn't responding",
          "Its series show from their saved copies, and downloaded chapters still open."};
    case ConnectivityState::SourceSlowDown:
      return TroubleText{"i-lucide-cloud-alert", "MangaDex asked to slow down",
                         "Velpra waits a moment before asking it again."};
  }
  // Reached by a value that no case names; it counts as no trouble, so no notice shows.
  return std::nullopt;
}

fw::AnyElement connection_notice(ConnectivityState state, std::function<void(fw::App&)> dismiss,
                                 fw::Window& window, fw::App& app) {
  const auto text = trouble_text(state);
  // Guards the dereferences below: a caller that passes Online gets an empty element.
  if (!text) return {};
  auto alert =
      vorl::components::alert_with_close_button(
          vorl::components::Alert(fw::ElementId("source-trouble"), std::string(text->title))
              .with_description(std::string(text->description))
              .with_icon(std::string(text->icon))
              .with_color(vorl::theme::ColorRole::Warning)
              .with_variant(vorl::components::AlertVariant::Subtle),
          true)
          .with_on_close([dismiss = std::move(dismiss)](fw::Window&, fw::App& a) {
            // `dismiss` may be empty, and calling an empty `std::function` throws.
            if (dismiss) dismiss(a);
          });
  return shell_notice_row("source-trouble-row", std::move(alert).render(window, app));
}

// `flex_none` also keeps the row from shrinking in a short column, so the page gives up the height
// instead of the notice.
fw::AnyElement shell_notice_row(std::string_view id, fw::AnyElement notice) {
  return fw::AnyElement(fw::div()
                            .id(fw::ElementId(id))
                            .pt(rems(0.75f))
                            .px_(rems(1))
                            .flex_none()
                            .child(std::move(notice)));
}

// 99 gives "99" and 100 gives "99+", so the text never has more than three characters and the
// badge stays narrow. 0 would give "0", but `tab_bar` draws no badge for it.
std::string tab_badge_text(std::uint64_t count) {
  return count < 100 ? std::to_string(count) : std::string("99+");
}

fw::AnyElement tab_bar(const TabBarInput& input, fw::Window& window, fw::App& app) {
  const auto& theme = vorl::theme::current_resolved_theme(app);
  const fw::Hsla b = theme.primary;
  const fw::Hsla c = theme.text_muted;
  const fw::Hsla d = theme.text_strong;

  fw::accessibility::Properties a11y;
  a11y.role = fw::accessibility::Role::Navigation;
  a11y.name = "Pages";
  auto bar = fw::div()
                 .id("tab-bar")
                 .accessibility(std::move(a11y))
                 .flex()
                 .flex_row()
                 .h(px(64))
                 .flex_none()
                 .border_t(1)
                 .border_color(theme.line)
                 .bg(theme.surface);
  for (const TabEntry& entry : kTabs) {
    // `marked` sets the look and the selected state, while `current` decides whether a press
    // navigates. They can differ: with `marked` at Home and `current` empty, Home is highlighted
    // and pressing it still navigates.
    const bool marked = entry.tab == input.marked;
    const bool current = input.current == entry.tab;
    auto pill = fw::div()
                    .id(fw::child_id(fw::ElementId(entry.id), "pill"))
                    .relative()
                    .flex()
                    .items_center()
                    .justify_center()
                    .w(px(56))
                    .h(px(30))
                    .rounded(9999)
                    .child(vorl::components::Icon(entry.icon).size(22).color(marked ? b : c).render(
                        window, app));
    // A primary colour with alpha 1 becomes a fill with alpha 0.16, so the icon in the full colour
    // still stands out on it.
    if (marked) pill.bg(shell_tint(b, 0.16f));
    // Stays 0 for the tabs that carry no count. More shows the downloads because they have no tab
    // of their own and are reached through the drawer.
    std::uint64_t count = 0;
    if (entry.tab == Tab::Updates) count = input.unseen_updates;
    if (entry.tab == Tab::More) count = input.downloads;
    // The count wins over the dot, as both sit in the pill's top right corner: with 3 downloads
    // and an update waiting, More shows "3", and the dot appears once the downloads are back at 0.
    // Both are placed absolutely against the relative pill, so neither shifts the icon.
    if (count > 0) {
      pill.child(fw::AnyElement(fw::div()
                                    .id(fw::child_id(fw::ElementId(entry.id), "badge"))
                                    .absolute()
                                    .top(px(-2))
                                    .left(px(32))
                                    .min_w(px(18))
                                    .min_h(px(18))
                                    .px_(rems(0.25f))
                                    .rounded(9999)
                                    .bg(b)
                                    .text_color(theme.text_inverse)
                                    .text_size(px(11))
                                    .font_weight(600)
                                    .flex()
                                    .items_center()
                                    .justify_center()
                                    .child(fw::AnyElement(fw::text(tab_badge_text(count))))));
    } else if (entry.tab == Tab::More && input.update_waiting) {
      pill.child(fw::AnyElement(fw::div()
                                    .id(fw::child_id(fw::ElementId(entry.id), "dot"))
                                    .absolute()
                                    .top(px(2))
                                    .left(px(34))
                                    .w(px(8))
                                    .h(px(8))
                                    .rounded(9999)
                                    .bg(b)));
    }
    fw::accessibility::Properties tab_a11y;
    tab_a11y.role = fw::accessibility::Role::Tab;
    tab_a11y.name = entry.label;
    tab_a11y.selected = marked;
    // A zero basis with equal growth gives the five tabs the same width whatever their labels: 80
    // px each in a 400 px bar.
    bar.child(fw::AnyElement(
        fw::div()
            .id(entry.id)
            .accessibility(std::move(tab_a11y))
            .flex()
            .flex_col()
            .flex_grow(1)
            .flex_shrink(1)
            .flex_basis(px(0))
            .h_full()
            .items_center()
            .justify_center()
            .gap(rems(0.25f))
            .child(fw::AnyElement(std::move(pill)))
            .child(fw::AnyElement(fw::div()
                                      .text_size(px(12))
                                      .font_weight(marked ? 600 : 500)
                                      .text_color(marked ? d : c)
                                      .child(fw::AnyElement(fw::text(entry.label)))))
            .on_click([&entry, current, router = input.router](const fw::ClickEvent&,
                                                               fw::Window&, fw::App& a) {
              // Runs after `tab_bar` has returned, so nothing captured may point into `input`:
              // `current` and the router pointer are copies, and `entry` refers to the constant
              // table.
              press_tab(entry, current, router, a);
            })));
  }
  return fw::AnyElement(std::move(bar));
}

}  // namespace velpra::ui::shell
