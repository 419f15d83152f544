/*
 * Gives the shell small reads of services that may not be installed, with 0 or false as the answer
 * when they are not. The setters keep a signal or a function as an app global, and the reads look
 * it up on each call.
 */
#include "app/shell/service_reads.h"

#include <utility>

#include "app/services/download_queue_state.h"
#include "app/settings/persisted.h"

namespace velpra::ui::shell {
namespace {

// The installed self-update's signal (installed at launch, before any window).
struct InstalledUpdateOffer {
  std::optional<vorl::use::Signal<bool>> available;
};

struct InstalledFolderScanner {
  std::function<void(fw::App&)> throttled_check;
};

}  // namespace

std::uint64_t download_count(fw::App& app) {
  const auto state = services::download_queue_state_signal(app);
  if (!state) return 0;
  const services::DownloadQueueState queue = state->get(app);
  // The running download is not part of `queued`: three waiting and one running count as 4.
  return queue.queued.size() + (queue.current ? 1 : 0);
}

void set_update_available_signal(fw::App& app, std::optional<vorl::use::Signal<bool>> available) {
  app.set_global(InstalledUpdateOffer{std::move(available)});
}

bool update_available(fw::App& app) {
  const auto* installed = app.try_global<InstalledUpdateOffer>();
  // The signal is read tracked, and only when one was installed.
  return installed && installed->available && installed->available->get(app);
}

void set_folder_scan_request(fw::App& app, std::function<void(fw::App&)> throttled_check) {
  app.set_global(InstalledFolderScanner{std::move(throttled_check)});
}

bool scan_folders_if_due(fw::App& app) {
  const auto* scanner = app.try_global<InstalledFolderScanner>();
  // An installed but empty function counts as no scanner, since calling it would throw.
  if (!scanner || !scanner->throttled_check) return false;
  if (settings::persisted_library_folders(app).get_untracked(app).empty()) return false;
  // Copied first: the check may install another scanner.
  auto check = scanner->throttled_check;
  check(app);
  // True means that the check was called; the throttling is left to the check itself.
  return true;
}

}  // namespace velpra::ui::shell
