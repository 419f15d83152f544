/*
 * Hands URLs opened from outside to the router best placed to show them. Registering a target adds
 * it to an app global, and the first registration also subscribes to opened URLs and delivers
 * those already listed. Each delivery prunes dead targets, ranks the living by window and lets the
 * first one that resolves the URL navigate. URLs refused in a batch delivery wait in the global
 * for the next registration, while those refused as they arrive through the listener are not kept.
 */
#include "ui-library/router/deep_links.h"

#include <algorithm>

#include "framework/app/app.h"
#include "ui-library/router/windows.h"
#include "ui-library/use/bus.h"

namespace vorl::router {

namespace {

// Holds its router weakly, so that a registered target does not keep it alive; once the router is
// gone, each method answers with false or nothing.
class RouterTarget final : public DeepLinkTarget {
 public:
  explicit RouterTarget(std::weak_ptr<RouterState> router) : router_(std::move(router)) {}

  bool is_alive(fw::App& app) override {
    auto router = router_.lock();
    if (!router) return false;
    // A router without a window counts as alive for as long as it exists.
    return !router->window() || router_window_is_open(*router->window(), app);
  }

  std::optional<WindowId> window(fw::App&) override {
    auto router = router_.lock();
    return router ? router->window() : std::nullopt;
  }

  std::optional<DeepLinkResolution> resolve(std::string_view url, fw::App& app) override {
    auto router = router_.lock();
    if (!router) return std::nullopt;
    const auto& options = router->options();
    std::optional<DeepLinkResolution> answer;
    // A resolver, when set, decides alone: if it gives no answer, the scheme is not tried.
    if (options.deep_link_resolver) {
      answer = options.deep_link_resolver(url, app);
    } else if (options.deep_link_scheme) {
      if (auto location = location_from_scheme_url(url, *options.deep_link_scheme)) {
        answer = DeepLinkResolution{.mode = DeepLinkMode::InPlace, .location = *location};
      }
    }
    // A location that matches none of the routes lets the next target try.
    if (answer && !router->matches_route(answer->location)) return std::nullopt;
    return answer;
  }

  bool navigate(DeepLinkMode mode, const Location& location, fw::App& app) override {
    auto router = router_.lock();
    if (!router) return false;
    // This router stays where it is; it only confirms that the route exists before another window
    // is opened for it.
    if (mode == DeepLinkMode::NewWindow) {
      if (!router->matches_route(location)) return false;
      auto windows = router_windows(app);
      return windows && windows->open_routed_window(location, app);
    }
    bool done = router->navigate(location, HistoryMode::push(), app);
    // The window is activated whatever the navigation returned; the result reports the navigation
    // alone.
    if (auto window = router->window()) {
      if (auto windows = router_windows(app)) windows->activate(*window, app);
    }
    return done;
  }

 private:
  std::weak_ptr<RouterState> router_;
};

// Targets of the active window first, then by stack order, then other windows, then none.
std::size_t window_rank(const std::optional<WindowId>& window,
                        const std::optional<WindowId>& active, const std::vector<WindowId>& stack) {
  // Lower ranks go first. With stack {1, 2, 3} and window 2 active, window 2 gets 0, window 1 gets
  // 1, window 3 gets 3, an unlisted window 4 and no window 5. The missing window is handled first,
  // as it would otherwise equal a missing active one and get rank 0.
  if (!window) return stack.size() + 2;
  if (window == active) return 0;
  auto it = std::find(stack.begin(), stack.end(), *window);
  if (it != stack.end()) return 1 + static_cast<std::size_t>(it - stack.begin());
  return stack.size() + 1;
}

}  // namespace

std::shared_ptr<DeepLinkTarget> router_deep_link_target(
    const std::shared_ptr<RouterState>& router) {
  return std::make_shared<RouterTarget>(router);
}

// `register_deep_link_target` creates the global, so call this after a first registration.
const DeepLinks& deep_links_global(fw::App& app) { return app.global<DeepLinks>(); }

void notify_deep_link_listener(const fw::WeakEntity<Listener>& listener,
                               const use::OpenedUrls& event, fw::App& app) {
  // A URL nobody takes at this moment is dropped.
  static_cast<void>(listener.update(app, [&](Listener&, fw::Context<Listener>& cx) {
    for (const auto& url : event.urls) static_cast<void>(deliver_deep_link(url, cx.app()));
  }));
}

void register_deep_link_target(std::shared_ptr<DeepLinkTarget> target, fw::App& app) {
  app.global_or_default<DeepLinks>();
  bool listening = false;
  std::vector<std::string> waiting;
  app.update_global<DeepLinks>([&](DeepLinks& links, fw::App&) {
    links.targets.push_back(std::move(target));
    listening = links.listener.has_value();
    // The waiting URLs are taken out of the global and delivered after this update ends, since
    // delivery itself edits the global.
    if (listening) waiting = std::exchange(links.pending, {});
  });
  if (listening) {
    deliver_deep_links(std::move(waiting), app);
    return;
  }
  // The subscription ends with the listener, which the global keeps for the App's life.
  fw::Entity<Listener> listener = app.new_entity<Listener>(Listener{});
  // The callback holds the listener weakly, so the subscription does not keep alive the entity it
  // depends on.
  use::subscribe<use::OpenedUrls>(
      [weak = listener.downgrade()](const auto&, const use::OpenedUrls& event, fw::App& a) {
        if (!weak.upgrade()) return false;
        notify_deep_link_listener(weak, event, a);
        return true;
      },
      app)
      .detach();
  // Stored before the delivery below, so that a target registered during it finds a listener and
  // does not subscribe again.
  app.update_global<DeepLinks>(
      [&](DeepLinks& links, fw::App&) { links.listener = std::move(listener); });
  // URLs that came before the first router are not lost.
  deliver_deep_links(use::opened_urls_list(app).get_untracked(app), app);
}

bool deliver_deep_link(std::string_view url, fw::App& app) {
  auto* links = app.try_global<DeepLinks>();
  if (!links) return false;
  // Newest registration first. The loops below run over local copies, so a call into a target may
  // change the registered list without disturbing them.
  std::vector<std::shared_ptr<DeepLinkTarget>> targets(links->targets.rbegin(),
                                                       links->targets.rend());
  std::vector<std::shared_ptr<DeepLinkTarget>> living;
  for (auto& t : targets) {
    if (t->is_alive(app)) living.push_back(t);
  }
  if (living.size() != links->targets.size()) {
    std::erase_if(links->targets, [&](const auto& t) {
      return std::find(living.begin(), living.end(), t) == living.end();
    });
  }
  auto windows = router_windows(app);
  std::optional<WindowId> active = windows ? windows->active_window(app) : std::nullopt;
  std::vector<WindowId> stack = windows ? windows->window_stack(app) : std::vector<WindowId>{};
  std::vector<std::pair<std::size_t, std::shared_ptr<DeepLinkTarget>>> ranked;
  for (auto& t : living) ranked.emplace_back(window_rank(t->window(app), active, stack), t);
  // Stability matters: of two targets with equal rank, the one registered last stays ahead.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [rank, t] : ranked) {
    // The first answer ends the search, even if its navigation then fails; the URL then counts as
    // refused and no other target is asked.
    if (auto answer = t->resolve(url, app)) return t->navigate(answer->mode, answer->location, app);
  }
  return false;
}

void deliver_deep_links(std::vector<std::string> urls, fw::App& app) {
  std::vector<std::string> refused;
  for (auto& url : urls) {
    // Moving is fine here because the delivery, which only viewed the string, has returned.
    if (!deliver_deep_link(url, app)) refused.push_back(std::move(url));
  }
  if (app.try_global<DeepLinks>()) {
    // The refused URLs replace the pending list in their order: if only the second of three is
    // taken, the first and third wait.
    app.update_global<DeepLinks>(
        [&](DeepLinks& links, fw::App&) { links.pending = std::move(refused); });
  }
}

}  // namespace vorl::router
