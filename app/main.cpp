// The velpra program: diagnostics, the single-instance guard (a later start hands its arguments
// to the running one), the data folder's lock (a start that could not hand over to the running
// one leaves), the log file, then the component library's runner with the program's
// services, icons and main window.
#include <fmt/core.h>

#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <variant>

#include "app/assets/icons.h"
#include "app/root.h"
#include "app/routes/window_router.h"
#include "app/start/brand.h"
#include "app/start/diagnostics.h"
#include "app/start/entry.h"
#include "app/start/first_frame.h"
#include "app/start/launch.h"
#include "app/start/termination.h"
#include "base/version.h"
#include "framework/app/app.h"
#include "framework/log/log.h"
#include "framework/platform/bell.h"
#include "framework/platform/process.h"
#include "framework/platform/qt/dbus_notifications.h"
#include "framework/platform/qt/network_reach.h"
#include "framework/platform/qt/qt_bell.h"
#include "framework/platform/qt/qt_clipboard.h"
#include "framework/platform/qt/qt_platform.h"
#include "framework/platform/qt/qt_text_system.h"
#include "framework/platform/qt/qt_window.h"
#include "framework/window/window_host.h"
#include "src/storage/location.h"
#include "ui-library/launch/launch.h"
#include "ui-library/query/connectivity.h"
#include "ui-library/use/framework_window_system.h"
#include "ui-library/use/notification.h"
#include "ui-library/use/system.h"
#ifdef VELPRA_TEST_COPY
#include "app/app_update/testing/test_copy_feed.h"
#include "app/backup/testing/test_copy_backups.h"
#include "app/start/testing/test_copy_layout.h"
#include "app/start/testing/test_copy_sources.h"
#endif

namespace {

// The main window draws its own title bar over a frame the desktop leaves out.
constexpr bool kOwnTitleBar = true;

// The main window's root view: the application's `Root`.
fw::AnyView open_main_window(fw::Window& window, fw::App& app) {
  velpra::ui::start::log_first_frame(window, app);
  return fw::AnyView(velpra::ui::new_root(window, kOwnTitleBar, app));
}

// The query cache's connectivity hints, from NetworkManager.
class SystemConnectivity final : public vorl::query::ConnectivitySource {
 public:
  std::optional<fw::Subscription> register_hints(
      std::function<void(vorl::query::ConnectivityLevel)> on_hint) override {
    return fw::platform::watch_network_reach(
        [on_hint = std::move(on_hint)](fw::platform::NetworkReach reach) {
          on_hint(level_of(reach));
        });
  }

 private:
  static vorl::query::ConnectivityLevel level_of(fw::platform::NetworkReach reach) {
    using vorl::query::ConnectivityLevel;
    switch (reach) {
      case fw::platform::NetworkReach::None:
        return ConnectivityLevel::None;
      case fw::platform::NetworkReach::Local:
        return ConnectivityLevel::LocalAccess;
      case fw::platform::NetworkReach::Internet:
        return ConnectivityLevel::InternetAccess;
      case fw::platform::NetworkReach::Unknown:
        break;
    }
    return ConnectivityLevel::Unknown;
  }
};

vorl::launch::LaunchPlatform qt_platform() {
  return {
      .platform = fw::platform::make_qt_platform(),
      .install =
          [](fw::App& app) {
            fw::platform::install_qt_windows(app, fw::platform::make_qt_text_system());
            vorl::use::set_window_system(
                app, vorl::use::framework_window_system(app, &fw::platform::displays));
            vorl::use::set_clipboard(app, fw::platform::make_qt_clipboard());
            fw::set_bell(app, fw::platform::make_qt_bell());
            vorl::use::set_notification_service(fw::platform::make_dbus_notifications());
            // Before the query client is made: it registers for the hints when it starts.
            app.set_global(
                vorl::query::ConnectivityProvider{std::make_shared<SystemConnectivity>()});
          },
  };
}

// Draws the main window's frame as the title bar asks.
fw::WindowOpenOptions adjust_window_options(fw::WindowOpenOptions options) {
  options.decorations =
      kOwnTitleBar ? fw::WindowDecorations::Client : fw::WindowDecorations::Server;
  return options;
}

// The launch record; the entry appends the instance guard's callback after `on_app_launch`.
vorl::launch::LaunchConfig build_launch_config() {
  using namespace velpra::ui::start;
  vorl::launch::LaunchConfig config;
  config.app_id = std::string(kAppId);
  config.title = "Velpra";
  config.log_name.reset();         // the program keeps its own log
  config.single_instance = false;  // the entry takes it
  config.icon = window_icon_png();
  config.icon_collections = {velpra::ui::assets::app_icon_collection()};
#ifdef VELPRA_TEST_COPY
  // Before the launch steps, which read the feed, build the sources and start the backups.
  config.on_launch.push_back(&velpra::ui::app_update::testing::use_test_copy_feed);
  config.on_launch.push_back(&velpra::ui::start::testing::use_test_copy_sources);
  config.on_launch.push_back(&velpra::ui::backup::testing::use_test_copy_backups);
  config.on_launch.push_back(&velpra::ui::start::testing::use_test_copy_layout);
#endif
  config.on_launch.push_back([](fw::App& app) {
    quit_on_termination_signals(app);
    on_app_launch(app);
    velpra::ui::install_router_windows(app);
  });
  config.window_options = &adjust_window_options;
  config.window = vorl::launch::MainWindow{{1180, 760}, &open_main_window};
  return config;
}

// Republishes the guard's incoming starts on the app's bus when this start serves it; the guard
// lives as long as the callback.
std::function<void(fw::App&)> attach_instance_guard(vorl::use::InstanceRole role) {
  // The guard's receiver moves only; the callback list copies, so it goes in a shared cell.
  auto guard = std::make_shared<vorl::use::InstanceRole>(std::move(role));
  return [guard](fw::App& app) { vorl::use::on_second_instance(std::move(*guard), app); };
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velpra::ui::start;
  note_program_start();
  // Read before anything can rename the file: a self-update swaps it while the program runs.
  static_cast<void>(fw::platform::executable_path());
  const std::span<const char* const> arguments(argv, std::size_t(argc));
  for (const char* argument : arguments.subspan(1)) {
    if (std::strcmp(argument, "--version") == 0) {
      fmt::print("velpra {}\n", velpra::kProgramVersion);
      return 0;
    }
  }
  // Before any thread starts, so that every thread inherits it.
  block_termination_signals();
  install_diagnostics();
  const bool restart = has_restart_flag(arguments);
  const GuardCalls guard_calls = real_guard_calls(kAppId);
  auto role = settle_instance_guard(restart, guard_calls);
  if (std::holds_alternative<vorl::use::HandedOver>(role)) return 0;
  // Held until the program ends: a start that could not hand over must not open the library,
  // the downloads and the backups a running one (stopped, or busy) still has open.
  const DataFolderLock folder_lock =
      claim_data_folder(velpra::storage::data_folder(), restart, guard_calls);
  if (folder_lock.state() == DataFolderLock::State::HeldElsewhere) {
    say_not_answering(&fw::platform::show_dbus_notification_once);
    return 1;
  }
  open_log_file();
  // The start goes on, but a later start cannot hand over to it: said in the log, not hidden.
  if (std::holds_alternative<vorl::use::Unguarded>(role))
    fw::log::warn("velpra::ui::start", "{}", kGuardFailedMessage);
  if (!folder_lock.error().empty())
    fw::log::warn("velpra::ui::start", "the data folder could not be locked error={}",
                  folder_lock.error());

  auto config = build_launch_config();
  config.on_launch.push_back(attach_instance_guard(std::move(role)));
  return vorl::launch::run_app(std::move(config), qt_platform());
}
