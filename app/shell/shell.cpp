/*
 * Builds a window's shell entity and turns it into an element tree on each draw. new_shell makes
 * the observers, signals and shortcuts the entity owns, then ties a location watch and a
 * window-bounds listener to it through weak handles. render_shell starts with tracked reads of the
 * services, settings, queries and location, and lays out the sidebar, the main column and the
 * search from them. Its callbacks to the sidebar and the group write the settings or the drawer's
 * signal, not the shell, and the next draw picks the new values up. last_tab and dismissed_trouble
 * are the shell's memory between draws.
 */
#include "app/shell/shell.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "app/app_update/app_update.h"
#include "app/data/queries.h"
#include "app/data/signal_follow.h"
#include "app/settings/persisted.h"
#include "app/shell/incognito_band.h"
#include "app/shell/pages.h"
#include "app/shell/service_reads.h"
#include "app/shell/sidebar_open.h"
#include "app/shell/stand_in_band.h"
#include "app/shell/tab_bar.h"
#include "app/start/connectivity.h"
#include "framework/diag/panic.h"
#include "framework/element/div.h"
#include "framework/window/window.h"
#include "framework/window/window_host.h"
#include "ui-library/components/dashboard/group.h"
#include "ui-library/components/dashboard/search.h"
#include "ui-library/components/dashboard/sidebar.h"
#include "ui-library/components/layout/breakpoints.h"
#include "ui-library/components/motion/tween.h"
#include "ui-library/router/router.h"
#include "ui-library/theme/design.h"
#include "ui-library/use/effect.h"

namespace velpra::ui::shell {
namespace {

using fw::px;

// The time the width takes from one end to the other. The tests step their clock by this much
// before they measure a final width.
constexpr auto kCollapseMotion = std::chrono::milliseconds(200);
// In px, the collapsed end of the interpolation; it does not depend on the width setting.
constexpr float kCollapsedWidth = 64;
// Px in a rem: the width setting is kept in rem, so a stored 15 is drawn as 240 px.
constexpr float kRem = 16;
// The reader's key context: no page chord acts while the focus is inside the reader.
constexpr std::string_view kReaderContext = "Reader";

// One chord: the key text, with a dash between its two presses, and the page it pushes.
struct Chord {
  const char* keys;
  PageRoute page;
};
// The rows share their first key, so the second one tells them apart: a new row needs a letter not
// yet taken.
constexpr Chord kChords[] = {
    {"g-h", PageRoute::Home},     {"g-l", PageRoute::Library}, {"g-e", PageRoute::Explore},
    {"g-u", PageRoute::Updates},  {"g-y", PageRoute::History}, {"g-d", PageRoute::Downloads},
    {"g-s", PageRoute::Settings},
};

// The shell's step on a change of the window's location: an open drawer closes.
void close_drawer_on_navigation(Shell&, const vorl::router::Location&, fw::Context<Shell>& cx) {
  // The untracked read does not subscribe this step to the drawer, and the write is skipped when
  // the drawer is closed already, so an ordinary navigation leaves the signal alone.
  const auto open = sidebar_open(cx.app());
  if (open.get_untracked(cx.app())) open.set(false, cx.app());
}

// Runs the shell's step inside an update of the shell after each change of the location; once
// the shell is released the next change ends the watch quietly.
vorl::use::EffectDisposer forward_to_shell(fw::WeakEntity<Shell> shell,
                                           const vorl::router::RouterState& router, fw::App& app) {
  // The watch gets a weak handle, so it does not keep the shell alive.
  return data::forward_signal_to_entity(std::move(shell), router.location_signal,
                                        close_drawer_on_navigation, app);
}

// One chord's page, pushed as any navigation is.
void navigate_chord(const std::weak_ptr<vorl::router::RouterState>& router, PageRoute page,
                    fw::Window& window, fw::App& app) {
  // Asked at the time of the press, since the focus moves after the chords are bound. The reader's
  // context anywhere in the stack is enough, so a focused element deeper inside the reader blocks
  // the chord too.
  const auto contexts = window.key_context_stack();
  if (std::ranges::find(contexts, kReaderContext) != contexts.end()) return;
  // The bindings hold the router weakly: once it is gone, a press does nothing.
  if (auto live = router.lock()) {
    navigate_to_route(*live, page, vorl::router::HistoryMode::push(), app);
  }
}

// The tab bar gives way while the platform covers the window's bottom.
bool compute_hide_tab_bar(const vorl::use::Signal<float>& bottom_cover, fw::App& app) {
  // A tracked read, so the computed signal built on this function follows the cover. A cover of 0
  // keeps the bar, 0.5 px already hides it.
  return bottom_cover.get(app) > 0;
}

// The notice's close button: the shell keeps the trouble it closed and draws again.
void dismiss_trouble(const fw::WeakEntity<Shell>& shell, std::uint8_t trouble, fw::App& app) {
  // trouble is the state the notice was drawn for, not the present one. If the connection has
  // changed since, render_shell finds the two unequal and shows the new notice.
  static_cast<void>(shell.update(app, [trouble](Shell& s, fw::Context<Shell>& c) {
    s.dismissed_trouble = trouble;
    // dismissed_trouble is a plain field and not a signal: without this call nothing would draw
    // the shell again and the closed notice would stay on the screen.
    c.notify();
  }));
}

}  // namespace

// Each binding copies the weak router and its page, so the set refers to nothing of this call.
vorl::components::ShortcutSet shell_chords(std::weak_ptr<vorl::router::RouterState> router) {
  vorl::components::ShortcutSet set;
  for (const Chord& chord : kChords) {
    vorl::components::bind_shortcut_text(
        set, chord.keys, [router, page = chord.page](fw::Window& window, fw::App& app) {
          navigate_chord(router, page, window, app);
        });
  }
  return set;
}

// The order matters: the entity takes its parts by move, so they are made first, while the
// location watch and the bounds listener need a weak handle to the entity and come after it.
fw::Entity<Shell> new_shell(const RouteContext& route, fw::AnyView outlet, fw::Window& window,
                            fw::App& app) {
  // The code below dereferences the router, and so does each draw, so a route without one stops
  // here.
  if (!route.router) fw::diag::panic("the shell needs the window's RouterState of Route");
  auto chords = vorl::components::attach_shortcuts(shell_chords(route.router), window, app);
  auto search = vorl::components::new_input_state_with_str(app, kShellSearchPlaceholder);
  auto library = data::observe_library_query(data::services_query_for_entry(app), app);
  auto unseen = ShellObserver<data::UnseenUpdatesKey, std::uint32_t>::observe(
      data::unseen_updates_query(app), app);
  // Starts with the window's present inset, so the first draw knows whether the tab bar is
  // covered; the listener below brings the later changes.
  vorl::use::Signal<float> bottom_cover(window_bottom_cover(window), app);
  auto hide_tab_bar = vorl::use::Signal<bool>::computed(
      [bottom_cover](fw::App& a) { return compute_hide_tab_bar(bottom_cover, a); }, app);
  auto entity = app.new_entity<Shell>(Shell{
      .chord_subscription = std::move(chords),
      .router = route.router,
      .outlet = std::move(outlet),
      .search_state = std::move(search),
      .library = std::move(library),
      .unseen_updates = std::move(unseen),
      .sidebar_nav = new_sidebar_nav(app),
      .bottom_cover = std::move(bottom_cover),
      .hide_tab_bar = std::move(hide_tab_bar),
  });
  // Disposes the watch when the entity is released, so it need not wait for another navigation to
  // end.
  vorl::use::dispose_on_release(forward_to_shell(entity.downgrade(), *route.router, app), entity,
                                app);
  // Without a handle there is no listener, and the cover stays at the value it started with.
  if (const auto handle = fw::window_handle_of(app, window)) {
    auto listener = fw::observe_window_bounds(
        app, *handle, [weak = entity.downgrade(), handle = *handle](fw::App& a) {
          // The listener runs long after this call, so it keeps a window handle and a weak entity
          // and borrows the live window for the reading. Both results are dropped: with the window
          // closed or the shell released there is nothing to refresh.
          static_cast<void>(fw::update_window(
              a, handle, [&](fw::Window& w, fw::PlatformWindow&, fw::App& app2) {
                static_cast<void>(weak.update(app2, [&](Shell& s, fw::Context<Shell>&) {
                  refresh_bottom_cover(s, w, app2);
                }));
              }));
        });
    // Can be stored only now, as the listener is made from the finished entity; this is why the
    // field is optional.
    entity.update(app, [&](Shell& s, fw::Context<Shell>&) { s.bounds_listener = std::move(listener); });
  }
  return entity;
}

float window_bottom_cover(const fw::Window& window) {
  const float bottom = window.second_content_insets().bottom;
  // The comparison also turns NaN into 0, since NaN > 0 is false: -3 gives 0 and 12 gives 12.
  return bottom > 0.0f ? bottom : 0.0f;
}

void refresh_bottom_cover(Shell& shell, const fw::Window& window, fw::App& app) {
  shell.bottom_cover.set(window_bottom_cover(window), app);
}

namespace {

// The breakpoint width the dashboard's pieces go by, none where the group reads the window's own.
std::optional<float> dashboard_viewport_width(std::uint8_t width_class, fw::Window& window,
                                              fw::App& app) {
  namespace vc = vorl::components;
  // Class 1 passes as wide, so the sidebar stays inline, held collapsed by render_shell, and does
  // not become a drawer.
  if (width_class == 1) return vc::kDashboardWideWidth;
  // Touch mode off, every window is of the large class: the dashboard's pieces must not go by
  // the real width of a narrow window (drawer sidebar, no collapse toggle).
  if (!vc::touch_layout(app) && vc::reached_breakpoint_width(window) < vc::kDashboardWideWidth) {
    return vc::kDashboardWideWidth;
  }
  // What is left is touch mode outside class 1 and desktop windows that are wide enough: there the
  // real width gives the right layout.
  return std::nullopt;
}

}  // namespace

fw::AnyElement Shell::render(fw::Window& window, fw::Context<Shell>& cx) {
  return render_shell(*this, window, cx);
}

fw::AnyElement render_shell(Shell& shell, fw::Window& window, fw::Context<Shell>& cx) {
  fw::App& app = cx.app();
  // Every read below is tracked: a change of any of them draws the shell again.
  const std::uint64_t downloads = download_count(app);
  const auto unseen_data = shell.unseen_updates->data(app);
  // While the query holds no data the count is 0, which shows no badge.
  const std::uint32_t unseen = unseen_data ? *unseen_data : 0;
  const bool update_waiting = update_available(app);
  const auto library = shell.library->data(app);
  const vorl::router::Location at = shell.router->watch_location(app);
  const bool setting_collapsed = settings::persisted_sidebar_collapsed(app).get(app);
  const float width_rem = settings::persisted_sidebar_width(app).get(app);
  const std::uint8_t width_class = vorl::components::viewport_width_class(window, app);
  const bool drawer_open = sidebar_open(app).get(app);
  // The value is thrown away: the read is here so that a change of the lists' measured height
  // draws the shell again.
  static_cast<void>(shell.sidebar_nav.read(app).content_height.get(app));
  const auto incognito = settings::incognito_setting(app);
  const auto connection = start::create_connectivity_signal(app).get(app);

  // None for a path such as /series. last_tab then keeps its value, so Library stays marked on a
  // series page opened from the library, while the empty current tells the tab bar that this is
  // not the tab's own page.
  const std::optional<Tab> current = tab_of_path(at.path);
  if (current) shell.last_tab = static_cast<std::uint8_t>(*current);

  // Class 1 (touch mode, 768 to 1023 px) holds the sidebar collapsed without touching the setting.
  const bool collapsed = width_class == 1 || setting_collapsed;
  const float target = collapsed ? 1.0f : 0.0f;
  // The tween runs over the state, from 0 expanded to 1 collapsed, and not over the width. A drag
  // of the handle therefore shows at once, as t rests at 0 meanwhile.
  const float t = vorl::motion::use_tween(fw::ElementId("sidebar-collapse"), std::span(&target, 1),
                                          kCollapseMotion, window, app)
                      .front();
  const float expanded_px = width_rem * kRem;
  // At 15 rem and t = 0.5: 240 + (64 - 240) * 0.5 = 152 px.
  const float width_px = expanded_px + (kCollapsedWidth - expanded_px) * t;
  // The collapsed look waits for the end of the motion: at t = 0.9 the sidebar is still drawn as
  // expanded. On the way back it goes as soon as t falls below 1.
  const bool shown_collapsed = t >= 1.0f;
  // Runs from 0 to just under 1 and is 0 again once the collapsed look is on, so neither resting
  // state has a slide.
  const float slide = t < 1.0f ? t : 0.0f;

  const auto& theme = vorl::theme::current_resolved_theme(app);
  vorl::components::DashboardSidebar sidebar(fw::ElementId("main"));
  // The limits are in rem like the size: a drag moves between 160 and 320 px.
  sidebar.min_size = 10;
  sidebar.max_size = 20;
  sidebar.default_size = 15;
  sidebar.size = width_rem;
  sidebar.collapsible = true;
  sidebar.resizable = width_class != 1;
  sidebar.collapsed = shown_collapsed;
  fw::StyleRefinement look;
  look.width = px(width_px);
  // While the width moves, the expanded look is drawn into a narrowing box; what does not fit is
  // cut at its edge.
  look.overflow_x = fw::layout::Overflow::Hidden;
  look.overflow_y = fw::layout::Overflow::Hidden;
  look.background = fw::Fill(shell_tint(theme.surface_emphasis, 0.25f));
  sidebar.style = std::move(look);
  sidebar.on_update_collapsed = std::make_shared<const vorl::components::CollapseCallback>(
      [width_class](bool collapse, fw::Window&, fw::App& a) {
        // In class 1 the window imposes the collapse, so a request from here must not overwrite
        // the choice made for wider windows.
        if (width_class == 1) return;
        settings::persisted_sidebar_collapsed(a).set(collapse, a);
      });
  sidebar.on_resize = std::make_shared<const vorl::components::ResizeCallback>(
      [](float size, fw::Window&, fw::App& a) {
        // Already in rem: a drag of 48 px from 15 rem stores 18.
        settings::persisted_sidebar_width(a).set(size, a);
      });
  sidebar.header = [](bool is_collapsed, bool, fw::Window& w, fw::App& a) {
    return sidebar_header(is_collapsed, w, a);
  };
  // The captures are copies, as the callback can run after this function has returned.
  sidebar.body = [nav = shell.sidebar_nav, slide, downloads, unseen](
                     bool is_collapsed, bool in_menu, fw::Window& w, fw::App& a) {
    return sidebar_body(nav, is_collapsed, in_menu, slide, downloads, unseen, w, a);
  };
  sidebar.footer = [slide](bool is_collapsed, bool, fw::Window& w, fw::App& a) {
    return sidebar_footer(is_collapsed, slide, w, a);
  };

  auto main = fw::div()
                  .id("main-column")
                  .flex()
                  .flex_col()
                  .flex_grow(1)
                  .flex_shrink(1)
                  .flex_basis(px(0))
                  .min_w(px(0))
                  .h_full()
                  .child(render_incognito_band(incognito, window, app))
                  .child(render_stand_in_band(window, app));
  // The value 0 has to stay the state without trouble, as 0 in dismissed_trouble also means that
  // no notice is closed.
  const auto trouble = static_cast<std::uint8_t>(connection);
  if (trouble == 0) {
    // Recovery forgets the closed notice, so the same trouble shows again when it returns. It
    // takes a draw in the recovered state to get here.
    shell.dismissed_trouble = 0;
  } else if (trouble != shell.dismissed_trouble) {
    main.child(connection_notice(
        connection,
        [weak = cx.weak_entity(), trouble](fw::App& a) { dismiss_trouble(weak, trouble, a); },
        window, app));
  }
  main.child(fw::AnyElement(fw::div()
                                .id("shell-page")
                                .flex()
                                .flex_col()
                                .flex_grow(1)
                                .flex_basis(px(0))
                                .min_h(px(0))
                                .child(fw::AnyView(shell.outlet).into_element())));
  // The short circuit leaves the cover unread in the wider classes; the tracked width class brings
  // the shell back here when the window narrows.
  if (width_class == 0 && !shell.hide_tab_bar.get(app)) {
    main.child(tab_bar(TabBarInput{.router = shell.router,
                                   .marked = static_cast<Tab>(shell.last_tab),
                                   .current = current,
                                   .unseen_updates = unseen,
                                   .downloads = downloads,
                                   .update_waiting = update_waiting},
                       window, app));
  }

  vorl::components::DashboardGroup group;
  group.id = fw::ElementId("dashboard");
  group.storage_key = "dashboard";
  group.viewport_width = dashboard_viewport_width(width_class, window, app);
  group.sidebar_open = drawer_open;
  group.on_sidebar_open_change =
      std::make_shared<const std::function<void(bool, fw::Window&, fw::App&)>>(
          [](bool open, fw::Window&, fw::App& a) { sidebar_open(a).set(open, a); });
  // Gets the target and not shown_collapsed, so the group's state changes at the start of the
  // motion and the sidebar's look at its end.
  group.sidebar_collapsed = collapsed;
  group.on_sidebar_collapsed_change =
      std::make_shared<const std::function<void(bool, fw::Window&, fw::App&)>>(
          [](bool value, fw::Window&, fw::App& a) {
            settings::persisted_sidebar_collapsed(a).set(value, a);
          });
  vorl::components::DashboardSearch search(fw::ElementId("search"), shell.search_state);
  search.shortcut = "meta_k";
  search.groups.push_back(pages_search_group());
  if (library) {
    // An empty library gives no group, so the search shows no heading without items.
    if (auto library_group = library_search_group(*library)) {
      search.groups.push_back(std::move(*library_group));
    }
  }

  // The sidebar and the search render inside the group, where the group's state is in force.
  group.child(fw::AnyElement(std::move(sidebar)));
  group.child(fw::AnyElement(std::move(main)));
  group.child(fw::AnyElement(std::move(search)));
  // The self-update's dialog, over every page of the shell.
  group.child(fw::AnyView(app_update::required_global_update(app)).into_element());
  return fw::AnyElement(std::move(group));
}

fw::AnyView shell_route_handler(const RouteContext& route, fw::AnyView page_outlet,
                                fw::Window& window, fw::App& app) {
  return fw::AnyView(new_shell(route, std::move(page_outlet), window, app));
}

}  // namespace velpra::ui::shell
