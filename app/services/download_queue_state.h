#pragma once
// What the download queue publishes of its work, and where the pages read it: the queue puts its
// state signal here when it is installed; until then the queue counts as idle. UI thread only.

#include <optional>
#include <string>
#include <vector>

#include "ui-library/use/signal.h"

namespace fw {
class App;
}

namespace velpra::ui::services {

// One chapter of the queue.
struct ChapterKey {
  std::string source_id;
  std::string manga_id;
  std::string chapter_id;
  friend bool operator==(const ChapterKey&, const ChapterKey&) = default;
};

struct DownloadQueueState {
  std::vector<ChapterKey> queued;  // the front of the queue first
  std::optional<ChapterKey> current;
  friend bool operator==(const DownloadQueueState&, const DownloadQueueState&) = default;
};

// A chapter downloading now, or any waiting.
bool download_queue_busy(const DownloadQueueState& state);

// The chapter runs now or waits in the queue; keys compare their three ids byte for byte.
bool download_queue_holds(const DownloadQueueState& state, const ChapterKey& key);

// Puts the installed queue's state signal where the pages read it (none: no queue).
void set_download_queue_state_signal(fw::App& app,
                                     std::optional<vorl::use::Signal<DownloadQueueState>> state);

// The installed queue's state signal; none while no queue is installed.
std::optional<vorl::use::Signal<DownloadQueueState>> download_queue_state_signal(fw::App& app);

// Whether the queue has work, following its state; never busy while no queue is installed.
vorl::use::Signal<bool> queue_busy_flag(fw::App& app);

}  // namespace velpra::ui::services
