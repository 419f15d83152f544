/*
 * Answers from a plain snapshot whether the queue has work or holds a chapter, and keeps the
 * queue's state signal in an app global for the pages to look up. A missing global and one set to
 * none both read as no queue.
 */
#include "app/services/download_queue_state.h"

#include <algorithm>
#include <utility>

#include "framework/app/app.h"

namespace velpra::ui::services {
namespace {

struct InstalledQueueState {
  std::optional<vorl::use::Signal<DownloadQueueState>> state;
};

}  // namespace

bool download_queue_busy(const DownloadQueueState& state) {
  return state.current.has_value() || !state.queued.empty();
}

bool download_queue_holds(const DownloadQueueState& state, const ChapterKey& key) {
  return state.current == key || std::ranges::find(state.queued, key) != state.queued.end();
}

void set_download_queue_state_signal(fw::App& app,
                                     std::optional<vorl::use::Signal<DownloadQueueState>> state) {
  app.set_global(InstalledQueueState{std::move(state)});
}

std::optional<vorl::use::Signal<DownloadQueueState>> download_queue_state_signal(fw::App& app) {
  if (const auto* installed = app.try_global<InstalledQueueState>()) return installed->state;
  return std::nullopt;
}

// The lookup happens once, when the flag is made: a flag taken before the install is a plain false
// signal and does not follow a queue installed later.
vorl::use::Signal<bool> queue_busy_flag(fw::App& app) {
  auto state = download_queue_state_signal(app);
  if (!state) return vorl::use::create_bool_signal(false, app);
  return vorl::use::Signal<bool>::computed(
      [state = *std::move(state)](fw::App& a) {
        return state.with(a, [](const DownloadQueueState& s) { return download_queue_busy(s); });
      },
      app);
}

}  // namespace velpra::ui::services
