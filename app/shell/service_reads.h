#pragma once
// What the shell reads of services that may not be installed: each absent service reads as idle
// (no downloads, no update waiting, no scan). The services' state reads are tracked, so a change redraws
// the reader; services are installed at launch, before any window. UI thread only.

#include <cstdint>
#include <functional>
#include <optional>

#include "framework/app/app.h"
#include "ui-library/use/signal.h"

namespace velpra::ui::shell {

// Queued downloads, plus 1 while one runs; 0 without a download queue.
std::uint64_t download_count(fw::App& app);

// Where the self-update publishes whether it has an update to offer (available, downloading, or
// installed and waiting for a restart); none: no self-update installed.
void set_update_available_signal(fw::App& app, std::optional<vorl::use::Signal<bool>> available);
// False without a self-update.
bool update_available(fw::App& app);

// Where the library-folder scanner offers its throttled check (at most once per 600 s, silent);
// none: no scanner installed.
void set_folder_scan_request(fw::App& app, std::function<void(fw::App&)> throttled_check);
// Asks the scanner's throttled check when a scanner is installed and a library folder is set.
// True when it was asked.
bool scan_folders_if_due(fw::App& app);

}  // namespace velpra::ui::shell
