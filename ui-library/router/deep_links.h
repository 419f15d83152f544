#pragma once
// URLs the operating system hands to the app (`OpenedUrls`) go to a router that can show them.
// Routers set up for deep links register as targets; each URL is offered to the targets of the
// active window first, then by window stack order, then to those of other windows and last to
// those without one, newest registration first among equals. URLs that arrived before the first
// router, or that no router took when offered again, wait and are offered at every further
// registration; URLs arriving by event while routers exist are offered once. UI thread only.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/app/app.h"
#include "ui-library/router/links.h"
#include "ui-library/router/router.h"
#include "ui-library/use/links.h"

namespace vorl::router {

// A receiver of deep links; routers implement it.
class DeepLinkTarget {
 public:
  virtual ~DeepLinkTarget() = default;
  // False once the receiver or its window is gone; it is then dropped.
  virtual bool is_alive(fw::App& app) = 0;
  virtual std::optional<WindowId> window(fw::App& app) = 0;
  // Whether and where the receiver would show the URL.
  virtual std::optional<DeepLinkResolution> resolve(std::string_view url, fw::App& app) = 0;
  // Shows the location; true when it did.
  virtual bool navigate(DeepLinkMode mode, const Location& location, fw::App& app) = 0;
};

// The entity on whose behalf the `OpenedUrls` subscription is made; the subscription lasts as
// long as it does. One per App, kept by `DeepLinks`.
struct Listener {};

// The App global made by the first registration.
struct DeepLinks {
  std::vector<std::shared_ptr<DeepLinkTarget>> targets;  // registration order
  std::vector<std::string> pending;
  std::optional<fw::Entity<Listener>> listener;  // present once the subscription exists
};

void register_deep_link_target(std::shared_ptr<DeepLinkTarget> target, fw::App& app);
// Offers one URL; true when a target took it.
bool deliver_deep_link(std::string_view url, fw::App& app);
// Offers each URL in order; the refused ones become the pending list.
void deliver_deep_links(std::vector<std::string> urls, fw::App& app);
// The global; it exists once the first target has registered, before anything asks for it.
const DeepLinks& deep_links_global(fw::App& app);
// The subscription's callback: offers each URL of the event once, in order, inside an update of
// the listener; nothing once the listener is gone.
void notify_deep_link_listener(const fw::WeakEntity<Listener>& listener,
                               const use::OpenedUrls& event, fw::App& app);

// The deep-link receiver of a router: its routes decide, its window is the one activated.
std::shared_ptr<DeepLinkTarget> router_deep_link_target(const std::shared_ptr<RouterState>& router);

}  // namespace vorl::router
