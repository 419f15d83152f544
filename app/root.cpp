#include "app/root.h"

#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/notify/deep_link.h"
#include "app/notify/shares.h"
#include "app/routes/app_handlers.h"
#include "app/routes/window_router.h"
#include "app/shell/service_reads.h"
#include "framework/element/div.h"
#include "framework/window/platform_window.h"
#include "framework/window/window_host.h"
#include "ui-library/components/feedback/progress.h"
#include "ui-library/components/feedback/toaster.h"
#include "ui-library/components/providers.h"
#include "ui-library/components/window.h"
#include "ui-library/router/framework_windows.h"
#include "ui-library/router/router.h"
#include "ui-library/router/windows.h"
#include "ui-library/use/bus.h"
#include "ui-library/use/links.h"
#include "ui-library/use/notification.h"
#include "ui-library/use/share_target.h"

namespace velpra::ui {
namespace {

bool window_is_full_screen(fw::WindowHandle handle, fw::App& app) {
  auto mode = fw::update_window(
      app, handle, [](fw::Window&, fw::PlatformWindow& native, fw::App&) { return native.mode(); });
  return mode && *mode == fw::WindowMode::Fullscreen;
}

vorl::components::ToasterConfig root_toaster() {
  return vorl::components::ToasterConfig{
      .id = fw::ElementId("app-toaster"),
      .drop_when_nested = true,
      .build =
          [](fw::Window& window, fw::App& app) {
            vorl::components::Toaster toaster(fw::ElementId("app-toaster"));
            toaster.position = vorl::components::ToasterPosition::BottomRight;
            toaster.max = 5;
            toaster.duration = 5000;
            toaster.swipe_threshold = 50;
            toaster.use_host = true;
            toaster.expand = true;
            toaster.progress = true;
            return std::move(toaster).render(window, app);
          },
  };
}

// The routers of the app's root windows and the window that was active last.
struct RootRouters {
  std::vector<std::pair<fw::WindowHandle, std::weak_ptr<vorl::router::RouterState>>> routers;
  std::optional<fw::WindowHandle> last_active;
  std::optional<fw::Subscription> opened;
  std::optional<fw::Subscription> responses;
  std::optional<fw::Subscription> shares;
};

// The router of the last active window (or, before any activation, the newest live one): an
// answer or a share from the desktop belongs to that window alone.
std::shared_ptr<vorl::router::RouterState> answering_router(fw::App& app) {
  auto& roots = app.global<RootRouters>();
  std::erase_if(roots.routers, [](const auto& entry) { return entry.second.expired(); });
  std::shared_ptr<vorl::router::RouterState> router;
  for (const auto& [handle, weak] : roots.routers) {
    if (!roots.last_active || handle == *roots.last_active) router = weak.lock();
  }
  return router;
}

// The links of one hand-over are tried from the last: the first that is one of the app's deep
// links opens in the window and raises it; the rest are not looked at (a second start given
// several links opens one page, not a flicker through all of them).
void on_opened_urls(const vorl::use::OpenedUrls& opened, fw::App& app) {
  for (auto url = opened.urls.rbegin(); url != opened.urls.rend(); ++url) {
    auto route = notify::parse_app_deep_link(*url);
    if (!route) continue;
    auto router = answering_router(app);
    if (!router) return;
    router->navigate(*route, vorl::router::HistoryMode::push(), app);
    if (auto window = router->window()) {
      if (auto windows = vorl::router::router_windows(app)) windows->activate(*window, app);
    }
    return;
  }
}

// A deep link in the answer's payload moves that window to it; the window is not raised.
void on_notification_response(const vorl::use::NotificationResponse& response, fw::App& app) {
  if (!response.payload) return;
  auto route = notify::parse_app_deep_link(*response.payload);
  if (!route) return;
  auto router = answering_router(app);
  if (!router) return;
  router->navigate(*route, vorl::router::HistoryMode::push(), app);
}

void on_received_share(const vorl::use::ReceivedShare& share, fw::App& app) {
  auto router = answering_router(app);
  if (!router) return;
  notify::handle_received_share(share, notify::router_share_window(router), app);
}

void register_root_router(fw::WindowHandle handle,
                          const std::shared_ptr<vorl::router::RouterState>& router, fw::App& app) {
  if (!app.try_global<RootRouters>()) app.set_global(RootRouters{});
  auto& roots = app.global<RootRouters>();
  roots.routers.emplace_back(handle, router);
  if (!roots.opened) {
    roots.opened = vorl::use::subscribe<vorl::use::OpenedUrls>(
        [](const fw::Entity<vorl::use::Bus<vorl::use::OpenedUrls>>&,
           const vorl::use::OpenedUrls& opened, fw::App& a) { on_opened_urls(opened, a); },
        app);
  }
  if (!roots.responses) {
    roots.responses = vorl::use::subscribe<vorl::use::NotificationResponse>(
        [](const fw::Entity<vorl::use::Bus<vorl::use::NotificationResponse>>&,
           const vorl::use::NotificationResponse& response, fw::App& a) {
          on_notification_response(response, a);
        },
        app);
  }
  if (!roots.shares) {
    roots.shares = vorl::use::subscribe<vorl::use::ReceivedShare>(
        [](const fw::Entity<vorl::use::Bus<vorl::use::ReceivedShare>>&,
           const vorl::use::ReceivedShare& share, fw::App& a) { on_received_share(share, a); },
        app);
  }
  // The desktop's links, answers and shares wait in their inboxes until their lists are first
  // asked for: the links of the program's own command line reach the first window this way.
  static_cast<void>(vorl::use::opened_urls_list(app));
  static_cast<void>(vorl::use::notification_responses_list(app));
  static_cast<void>(vorl::use::received_shares_list(app));
}

}  // namespace

fw::Entity<vorl::router::RouterView> create_window_outlet(fw::Window& window,
                                                          std::string_view start_href,
                                                          fw::App& app) {
  const auto handle = fw::window_handle_of(app, window);
  const auto id = handle ? vorl::router::router_window_id(*handle) : vorl::router::WindowId{0};
  return new_window_router(start_href, app_route_handlers(), id, app);
}

fw::Entity<Root> new_root(fw::Window& window, std::optional<bool> launch_flag, fw::App& app) {
  return new_root_around(create_window_outlet(window, "/", app), window, launch_flag, app);
}

fw::Entity<Root> new_root_around(fw::Entity<vorl::router::RouterView> outlet, fw::Window& window,
                                 std::optional<bool> launch_flag, fw::App& app) {
  std::optional<fw::Entity<WindowTitle>> title_view;
  if (launch_flag == true) title_view = app.new_entity<WindowTitle>(WindowTitle{outlet});
  Root root{
      .outlet = std::move(outlet), .title_view = std::move(title_view), .launch_flag = launch_flag};
  const auto handle = fw::window_handle_of(app, window);
  if (handle) root.full_screen = window_is_full_screen(*handle, app);
  auto entity = app.new_entity<Root>(std::move(root));
  if (handle) {
    // The title row follows what the window reports, never the toggle last asked for.
    auto listener = fw::observe_window_bounds(
        app, *handle, [weak = entity.downgrade(), handle = *handle](fw::App& a) {
          const bool full = window_is_full_screen(handle, a);
          static_cast<void>(weak.update(a, [full](Root& r, fw::Context<Root>& cx) {
            if (r.full_screen == full) return;
            r.full_screen = full;
            cx.notify();
          }));
        });
    // The throttled check, never the manual rescan: switching windows must not rescan every folder.
    register_root_router(*handle, entity.read(app).outlet.read(app).router, app);
    auto activation =
        fw::observe_window_activation(app, *handle, [handle = *handle](bool active, fw::App& a) {
          if (!active) return;
          a.global<RootRouters>().last_active = handle;
          static_cast<void>(shell::scan_folders_if_due(a));
        });
    entity.update(app, [&](Root& r, fw::Context<Root>&) {
      r.mode_listener = std::move(listener);
      r.activation_listener = std::move(activation);
    });
  }
  return entity;
}

fw::AnyElement Root::render(fw::Window& window, fw::Context<Root>& cx) {
  return render_root(*this, window, cx.app());
}

fw::AnyElement render_root(const Root& root, fw::Window& window, fw::App& app) {
  using namespace std::chrono_literals;
  const bool navigating = root.outlet.read(app).router->loading.get(app);

  auto column = fw::div().id("app-column").flex().flex_col().size_full();
  if (root.title_view && !root.full_screen) {
    column.child(fw::AnyElement(fw::div()
                                    .id("title-row")
                                    .w_full()
                                    .h(fw::px(40))
                                    .flex_none()
                                    .child(fw::AnyView(*root.title_view).into_element())));
  }
  // The progress lies over the top edge of the page, so the page area is its containing block.
  auto page = fw::div()
                  .id("page-area")
                  .relative()
                  .flex()
                  .flex_col()
                  .flex_1()
                  .min_h(fw::px(0))
                  .child(fw::AnyView(root.outlet).into_element());
  if (navigating) {
    vorl::components::Progress progress(fw::ElementId("navigation-progress"));
    progress.max = 100.0f;
    page.child(fw::AnyElement(fw::div()
                                  .id("navigation-progress-overlay")
                                  .absolute()
                                  .top(fw::px(0))
                                  .left(fw::px(0))
                                  .right(fw::px(0))
                                  .child(std::move(progress).render(window, app))));
  }
  column.child(fw::AnyElement(std::move(page)));

  return vorl::components::App{
      .id = fw::ElementId("app"),
      .locale = vorl::components::locale_setting("en"),
      .tooltip = vorl::components::TooltipSettings{.delay = 700ms, .skip_delay = 300ms},
      .toaster = root_toaster(),
  }
      .child(vorl::components::WindowFrame{}.child(fw::AnyElement(std::move(column))).render(window, app))
      .render(window, app);
}

}  // namespace velpra::ui
