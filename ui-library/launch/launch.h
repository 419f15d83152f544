#pragma once
// Where a program built on the library starts: it fills one `LaunchConfig` and hands it to
// `run_app`, which takes the single-instance guard when asked, creates the app on the platform the
// program gives and, once the event loop runs, initialises the library, registers the program's
// icons, runs its launch callbacks, opens the main window at its remembered placement and brings
// the app forward. UI thread only, but for `run_app` itself (the process's main thread).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/images/pixels.h"
#include "framework/async/task.h"
#include "framework/platform/platform.h"
#include "framework/scene/scene.h"
#include "framework/window/platform_window.h"
#include "framework/window/window_host.h"
#include "ui-library/components/window.h"
#include "ui-library/router/hooks.h"
#include "ui-library/use/instance.h"

namespace fw {
class App;
}

namespace vorl::launch {

struct MainWindow {
  fw::Size default_size;
  fw::RootViewFactory root;
};

struct LaunchConfig {
  std::vector<std::string_view> icon_collections;        // Iconify JSON texts compiled in
  std::vector<std::function<void(fw::App&)>> on_launch;  // after the library, before the window
  std::string app_id;
  std::optional<std::string> title;                   // none: the window is titled `app_id`
  std::optional<std::string> log_name = "app";        // none: no file log of the library's own
  std::optional<std::span<const std::uint8_t>> icon;  // PNG bytes
  std::optional<MainWindow> window;                   // none: no main window
  std::function<fw::WindowOpenOptions(fw::WindowOpenOptions)> window_options;
  bool single_instance = true;
};

// The platform the app runs on, and what installs its windows (and text system, clipboard and
// other services) into the app before the library starts.
struct LaunchPlatform {
  std::shared_ptr<fw::platform::Platform> platform;
  std::function<void(fw::App&)> install;
};

// The program's icon, which the window frame's title bar shows.
using components::AppIcon;
// The router's two hooks: installed as `announce` and as `confirm_leave_page`.
using router::AnnounceHook;
using router::LeavePromptHook;

// One step of the library's initialisation.
struct InitStep {
  std::string_view name;
  void (*run)(fw::App& app) = nullptr;
};

// The ten steps in order; those whose modules come later have no function yet and are passed
// over: fonts, icons, text-input bindings, Markdown bindings, focus bindings, file-explorer
// bindings, theme, router bindings, the announce hook, the leave-prompt hook. The library's
// actions are registered before all of them.
std::span<const InitStep> library_init_steps();

// Registers everything the library needs. A program that does not use `run_app` calls it before
// opening windows.
void init_component_library(fw::App& app, std::span<const InitStep> steps = library_init_steps());

// Straight RGBA to premultiplied BGRA: each colour channel (c × a + 127) / 255, red and blue
// swapped.
std::shared_ptr<const fw::RenderImage> premultiplied_bgra(const velpra::images::RgbaImage& image);

// The launch callback: runs once on the UI thread when the event loop starts.
void launch_app(fw::App& app, LaunchConfig config, use::InstanceRole role);

// Runs the program; returns the exit status when the event loop ends, or 0 at once when a running
// instance took this start over.
int run_app(LaunchConfig config, LaunchPlatform platform);

}  // namespace vorl::launch
