/*
 * Hands each outside address to the desktop and turns a reported failure into a log warning and an
 * error toast. The report may arrive during the call or long after it, so the callback owns what
 * it needs: a copy of the address, an async handle to the app and a small record shared with the
 * call. That record decides the router's answer.
 */
#include "app/links/desktop_links.h"

#include <fmt/format.h>

#include <memory>
#include <optional>
#include <utility>

#include "base/url/file_url.h"
#include "framework/app/app.h"
#include "framework/log/log.h"
#include "ui-library/components/feedback/toast.h"
#include "ui-library/components/toasts/store.h"
#include "ui-library/router/links.h"

namespace velpra::ui::links {
namespace {

void show_unopened(const std::string& url, fw::App& app) {
  auto toast = vorl::components::toast_with_description_owned(
      vorl::components::toast_titled("", kUnopenedLinkTitle), unopened_link_text(url));
  toast.icon = "i-lucide-circle-alert";
  toast.color = vorl::theme::ColorRole::Error;
  vorl::components::add_toast(std::move(toast), app);
}

}  // namespace

std::string unopened_link_text(std::string_view url) {
  std::string named(url);
  if (const auto parsed = url::parse(url)) {
    if (auto path = url::path_from_file_url(*parsed)) named = std::move(*path);
  }
  return fmt::format("Nothing on this computer could open “{}”.", named);
}

void install_url_opener(fw::App& app, DesktopOpener open) {
  const fw::AsyncApp async = app.to_async();
  vorl::router::set_url_opener(
      [open = std::move(open), async](std::string_view url) {
        // Whether the answer came before `open` returned, and was a failure.
        struct Call {
          bool returned = false;
          bool failed_at_once = false;
        };
        auto call = std::make_shared<Call>();
        open(url, [async, call, address = std::string(url)](std::optional<std::string> failure) {
          if (!failure) return;
          if (!call->returned) call->failed_at_once = true;
          fw::log::warn(kLinksLog, "the desktop could not open a link url={} error={}", address,
                        *failure);
          // The app may have ended while the desktop took its time.
          static_cast<void>(async.update([&](fw::App& a) { show_unopened(address, a); }));
        });
        // Set only after `open` is back, so a later failure still shows its toast but cannot alter
        // the answer already given.
        call->returned = true;
        return !call->failed_at_once;
      },
      app);
}

}  // namespace velpra::ui::links
