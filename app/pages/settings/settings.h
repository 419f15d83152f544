#pragma once
// The settings page's state: the sync account forms' inputs (the remoteStorage address, the list
// server's address and API token, this device's name), the downloads list, and the two form
// actions that reach the sync services: connecting the list server and renaming this device.
// The page draws its placeholder until its own view lands. UI thread only.

#include <array>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "app/data/queries.h"
#include "app/routes/route_handler.h"
#include "framework/app/app.h"
#include "framework/async/task.h"
#include "framework/window/view.h"
#include "src/records/library_records.h"
#include "ui-library/components/input/state.h"
#include "ui-library/query/observer.h"

namespace velpra::ui::pages::settings {

inline constexpr std::string_view kCubariAddressPlaceholder = "you@example.com";
inline constexpr std::string_view kListServerPlaceholder = "tamsel.example.com";
inline constexpr std::string_view kTokenPlaceholder = "API token";
inline constexpr std::string_view kDeviceNamePlaceholder = "This device";
inline constexpr std::string_view kRenameFailed = "could not rename the device";

using DownloadsResults =
    vorl::query::QueryObserver<data::DownloadsKey, std::vector<records::DownloadRecord>>;

struct Settings {
  // Filled once from the stored settings; the page keeps no signal of them.
  fw::Entity<vorl::components::InputState> cubari_address_input;
  fw::Entity<vorl::components::InputState> list_server_address_input;
  // Never filled from storage: a token lives here only until connect.
  fw::Entity<vorl::components::InputState> token_input;
  fw::Entity<vorl::components::InputState> device_name_input;
  std::shared_ptr<DownloadsResults> downloads;
  std::optional<fw::Task<void>> pending;  // the rename under way
  std::array<bool, 2> flags{};

  fw::AnyElement render(fw::Window& window, fw::Context<Settings>& cx);
};

// The page as the settings route opens it.
fw::Entity<Settings> new_settings_page(const RouteContext& route, fw::App& app);
fw::AnyView settings_route_handler(const RouteContext& route, fw::Window& window, fw::App& app);

// Hands the trimmed address and the token as typed to the list-server sync, and empties the
// token input with its undo history.
void connect_tamsel_action(Settings& page, fw::App& app);

// Stores the trimmed device name (blanks only: the stored name goes and the host's applies
// again), then shows the name in effect, makes every "db" query stale and tells the Cubari sync.
// A failure is logged; the input keeps what was typed.
void rename_device_action(Settings& page, fw::Context<Settings>& cx);

}  // namespace velpra::ui::pages::settings
