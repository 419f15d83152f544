/*
 * Starts a program in two stages. `run_app` does what needs no `fw::App` yet, namely the log, the
 * instance guard and the start arguments, then hands `fw::run_application` a callback that goes on
 * inside the app with `launch_app`. That function runs the table of initialisation steps, then
 * applies the parts of the `LaunchConfig` in a fixed order. The stages after it share state
 * through the app's globals: the icon, for one, is stored as `AppIcon` before the main window
 * opens and is read back there.
 */
#include "ui-library/launch/launch.h"

#include <array>
#include <filesystem>
#include <optional>
#include <span>
#include <system_error>
#include <utility>

#include "base/images/decode.h"
#include "framework/app/app.h"
#include "framework/app/application.h"
#include "framework/diag/panic.h"
#include "framework/log/log.h"
#include "framework/window/window.h"
#include "ui-library/components/action/catalog.h"
#include "ui-library/components/announce.h"
#include "ui-library/components/confirm/confirm.h"
#include "ui-library/components/files/explorer/explorer_keymap.h"
#include "ui-library/components/focus.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/components/input/view.h"
#include "ui-library/components/markdown/keymap.h"
#include "ui-library/components/overlay/tooltip.h"
#include "ui-library/router/actions.h"
#include "ui-library/theme/design.h"
#include "ui-library/theme/fonts.h"
#include "ui-library/use/file_log.h"
#include "ui-library/use/links.h"
#include "ui-library/use/share_target.h"
#include "ui-library/use/window_hook.h"
#include "ui-library/use/window_placement.h"
#include "ui-library/use/window_system.h"

namespace vorl::launch {
namespace {

constexpr std::string_view kTarget = "vorl_ui::launch";
// The same key reads the placement at launch and names its stored file, `main-window.json` in the
// tests. Renaming it loses the placements users already have.
constexpr std::string_view kPlacementKey = "main-window";

void install_theme(fw::App& app) { theme::apply_theme(app); }

void install_announce_hook(fw::App& app) {
  app.set_global(
      AnnounceHook{[](std::string_view text, fw::App& a) { components::announce(text, a); }});
}

// The store's confirmation dialog, and the leave prompt the router asks through it.
void install_leave_prompt_hook(fw::App& app) { components::install_confirmations(app); }

// The steps whose modules come with later work have no function yet.
constexpr std::array<InitStep, 10> kInitSteps{{
    {"fonts", &theme::install_builtin_fonts},
    {"icons", &components::install_builtin_icons},
    {"text input bindings", &components::register_text_input_bindings},
    {"markdown bindings", &components::register_markdown_keymap},
    {"focus bindings", &components::register_focus_bindings},
    {"file explorer bindings", &components::register_file_explorer_keymap},
    {"theme", &install_theme},
    {"router bindings", &router::register_router_keybindings},
    {"announce hook", &install_announce_hook},
    {"leave prompt hook", &install_leave_prompt_hook},
}};

// Without a remembered placement: the default size centred on the primary display.
fw::Bounds centred(fw::Size size, fw::App& app) {
  // The origin stays (0, 0) when there is no window system or no display is picked below.
  fw::Bounds out{{0, 0}, size};
  auto* windows = use::window_system(app);
  if (windows == nullptr) return out;
  const auto primary = windows->primary_display();
  for (const auto& display : windows->displays()) {
    // Without a known primary display the first one listed is taken. A primary id that no listed
    // display carries picks none.
    if (primary && display.id != *primary) continue;
    const auto& area = display.visible_bounds;
    // The area's own origin counts, since a display need not start at (0, 0): an 800 × 600 window
    // on a 1280 × 800 area at (1920, 0) goes to (1920 + 240, 100). A window larger than the area
    // gets a negative offset and sticks out equally on both sides.
    out.origin = {area.origin.x + (area.size.width - size.width) / 2,
                  area.origin.y + (area.size.height - size.height) / 2};
    break;
  }
  return out;
}

// There is no `default`, so a compiler that checks enum switches can point out a mode added later;
// such a value would open windowed.
fw::WindowMode to_fw(use::WindowMode mode) {
  switch (mode) {
    case use::WindowMode::Maximized:
      return fw::WindowMode::Maximized;
    case use::WindowMode::FullScreen:
      return fw::WindowMode::Fullscreen;
    case use::WindowMode::Windowed:
      break;
  }
  return fw::WindowMode::Windowed;
}

// A bad icon costs the program its icon and nothing more: each failure returns before the global
// is set, and the launch goes on.
void install_icon(fw::App& app, std::span<const std::uint8_t> png) {
  auto decoded = velpra::images::decode(png);
  // The decoder can succeed on other formats too, so success alone does not prove the bytes are
  // PNG.
  if (!decoded || decoded->format != velpra::images::ImageFormat::Png) {
    const std::string why =
        decoded ? std::string("it is another format") : velpra::images::display(decoded.error());
    fw::log::error(kTarget, "the app icon is not a PNG: {}", why);
    return;
  }
  velpra::images::RgbaImage image = std::move(decoded->frames.front().image);
  // Must come before `set_global`, which moves `image` away.
  auto render = premultiplied_bgra(image);
  if (!render) return;
  app.set_global(AppIcon{std::move(image), render});
  // Reaches windows that are open already. During `launch_app` the main window is not among them,
  // as it opens later and takes the icon from the global.
  for (const auto& handle : fw::windows(app)) {
    static_cast<void>(fw::update_window(
        app, handle,
        [&](fw::Window&, fw::PlatformWindow& native, fw::App&) { native.set_icon(*render); }));
  }
  fw::refresh_windows(app);
}

void open_main_window(fw::App& app, const LaunchConfig& config, MainWindow window) {
  fw::WindowOpenOptions options;
  options.title = config.title.value_or(config.app_id);
  const auto placement = use::bind_window_placement(kPlacementKey, app);
  if (placement) {
    options.bounds = fw::Bounds{{placement->bounds.origin.x, placement->bounds.origin.y},
                                {placement->bounds.size.width, placement->bounds.size.height}};
    options.mode = to_fw(placement->mode);
  } else {
    options.bounds = centred(window.default_size, app);
  }
  // The window frame draws the theme's surface under everything: the native window shows it too
  // until the first frame, never what lay beneath.
  options.background = fw::to_rgba(theme::current_resolved_theme(app).surface);
  // Runs last, so the program sees the title, bounds, mode and background chosen above and can
  // replace each of them. What it returns is used as it stands.
  if (config.window_options) options = config.window_options(std::move(options));
  auto opened = fw::open_window(app, std::move(options), std::move(window.root));
  if (!opened) {
    fw::log::error(kTarget, "the main window did not open: {}", opened.error().display());
    return;
  }
  if (const auto* icon = app.try_global<AppIcon>()) {
    static_cast<void>(
        fw::update_window(app, *opened, [&](fw::Window&, fw::PlatformWindow& native, fw::App&) {
          native.set_icon(*icon->render);
        }));
  }
  // The window hook remembers later moves, resizes and mode changes 300 ms after they stop, and
  // what is still waiting when the window closes. Nothing reads its state signal yet.
  static_cast<void>(use::create_main_window_setting(opened->id, app));
}

}  // namespace

std::span<const InitStep> library_init_steps() { return kInitSteps; }

// Passing other steps replaces the table only; the actions and the button tooltips are set up
// regardless.
void init_component_library(fw::App& app, std::span<const InitStep> steps) {
  components::register_library_actions(app);
  components::install_button_tooltips(app);
  for (const auto& step : steps) {
    if (step.run != nullptr) step.run(app);
  }
}

// Adding 127 before dividing rounds to the nearest value: a channel of 3 at alpha 128 is 384 /
// 255, about 1.5, and becomes 511 / 255 = 2 where plain division would give 1. Alpha 255 leaves a
// channel unchanged and alpha 0 clears it. Trailing bytes that do not fill a pixel are left as
// zeros in the output.
std::shared_ptr<const fw::RenderImage> premultiplied_bgra(const velpra::images::RgbaImage& image) {
  std::vector<std::uint8_t> bgra(image.pixels.size());
  for (std::size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
    const unsigned r = image.pixels[i], g = image.pixels[i + 1], b = image.pixels[i + 2],
                   a = image.pixels[i + 3];
    bgra[i] = std::uint8_t((b * a + 127) / 255);
    bgra[i + 1] = std::uint8_t((g * a + 127) / 255);
    bgra[i + 2] = std::uint8_t((r * a + 127) / 255);
    bgra[i + 3] = std::uint8_t(a);
  }
  std::vector<fw::ImageFrame> frames;
  frames.push_back({std::move(bgra), std::chrono::milliseconds(0)});
  return fw::make_render_image(image.width, image.height, std::move(frames));
}

// The order matters to the program's callbacks: they can look up the icons registered before them,
// and they run before the main window exists.
void launch_app(fw::App& app, LaunchConfig config, use::InstanceRole role) {
  init_component_library(app);
  // Unlike a bad app icon, a collection that does not parse ends the program.
  for (std::string_view collection : config.icon_collections) {
    if (auto added = components::register_icon_collection(app, collection); !added)
      fw::diag::panic("embedded icon collection is not IconifyJSON: " + added.error().display());
  }
  if (config.icon) install_icon(app, *config.icon);
  for (auto& callback : config.on_launch) callback(app);
  use::on_second_instance(std::move(role), app);
  // `config` is passed along with its own `window` moved from, so `open_main_window` must take the
  // window from its last parameter and not from `config`.
  if (config.window) open_main_window(app, config, std::move(*config.window));
  if (auto* windows = use::window_system(app)) windows->activate_app();
}

int run_app(LaunchConfig config, LaunchPlatform platform) {
  if (config.log_name) static_cast<void>(use::init_log(*config.log_name));
  use::InstanceRole role = use::Unguarded{};
  if (config.single_instance) {
    role = use::guard_single_instance(config.app_id);
    // Leaves before the arguments are read or an app is created.
    if (std::holds_alternative<use::HandedOver>(role)) return 0;
  }
  // The id takes the program's place at index 0, ahead of the real arguments. `init_opened_urls`
  // gets the whole list, while `subspan(1)` below drops the id again for the share.
  std::vector<std::string> args = {config.app_id};
  for (auto& arg : use::process_arguments()) args.push_back(std::move(arg));
  use::init_opened_urls(args);
  std::error_code no_folder;
  // This overload reports failure through `no_folder` instead of throwing; the share then goes on
  // without a folder.
  auto folder = std::filesystem::current_path(no_folder);
  use::push_received_share(use::share_of_arguments(
      std::span(args).subspan(1),
      no_folder ? std::nullopt : std::optional<std::filesystem::path>(std::move(folder))));
  // The callback moves its captures out, hence `mutable`, and so it can do its work just once.
  return fw::run_application(platform.platform,
                             [config = std::move(config), role = std::move(role),
                              install = std::move(platform.install)](fw::App& app) mutable {
                               if (install) install(app);
                               launch_app(app, std::move(config), std::move(role));
                             });
}

}  // namespace vorl::launch
