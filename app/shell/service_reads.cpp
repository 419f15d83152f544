#include "app/shell/service_reads.h"

#include <utility>

#include "app/services/download_queue_state.h"

namespace velpra::ui::shell {
namespace {

// The installed self-update's signal (installed at launch, before any window).
struct InstalledUpdateOffer {
  std::optional<vorl::use::Signal<bool>> available;
};

}  // namespace

std::uint64_t download_count(fw::App& app) {
  const auto state = services::download_queue_state_signal(app);
  if (!state) return 0;
  const services::DownloadQueueState queue = state->get(app);
  return queue.queued.size() + (queue.current ? 1 : 0);
}

void set_update_available_signal(fw::App& app, std::optional<vorl::use::Signal<bool>> available) {
  app.set_global(InstalledUpdateOffer{std::move(available)});
}

bool update_available(fw::App& app) {
  const auto* installed = app.try_global<InstalledUpdateOffer>();
  return installed && installed->available && installed->available->get(app);
}

}  // namespace velpra::ui::shell
