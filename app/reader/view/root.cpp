/*
 * Each render first brings the window's full-screen state in line with the reader's controls, then
 * settles on light or dark and draws the page view. When the app's theme already has that mode the
 * view is drawn directly; otherwise it is built and laid out under a theme resolved for the wanted
 * mode. Those themes sit in a global cache on the app, one slot per mode. The full-screen change
 * is deferred, so it runs after the current render instead of inside it.
 */
#include "app/reader/view/root.h"

#include "app/reader/view/frame.h"
#include "framework/element/div.h"
#include "framework/window/platform_window.h"
#include "framework/window/window_host.h"
#include "ui-library/components/layout/breakpoints.h"
#include "ui-library/components/providers.h"

namespace velpra::ui::reader {

namespace {

using velpra::settings::ReaderBackground;

// One theme per mode, remembered with the settings it was made from.
struct ReaderThemeCache {
  struct Made {
    vorl::theme::ThemeSettings settings;
    std::shared_ptr<const vorl::theme::ResolvedTheme> theme;
  };
  std::optional<Made> light, dark;
};

// The native window's own appearance wins. The desktop's look is the answer when the window has no
// handle or the update gives no result.
bool reader_window_dark(fw::Window& window, fw::App& app) {
  if (const auto handle = fw::window_handle_of(app, window)) {
    const auto dark = fw::update_window(app, *handle,
                                        [](fw::Window&, fw::PlatformWindow& native, fw::App&) {
                                          return native.appearance() == fw::Appearance::Dark;
                                        });
    if (dark) return *dark;
  }
  return fw::desktop_look(app).appearance == fw::Appearance::Dark;
}

}  // namespace

bool reader_wants_dark(ReaderBackground background, bool window_dark) {
  switch (background) {
    case ReaderBackground::Light:
      return false;
    case ReaderBackground::Dark:
      return true;
    case ReaderBackground::System:
      break;
  }
  return window_dark;
}

std::shared_ptr<const vorl::theme::ResolvedTheme> reader_theme_for(fw::App& app, bool dark) {
  auto& cache = app.global_or_default<ReaderThemeCache>();
  auto& slot = dark ? cache.dark : cache.light;
  vorl::theme::ThemeSettings settings = vorl::theme::current_theme_for_appearance(app);
  // An empty slot or changed settings make the theme anew. Replacing the slot leaves older themes
  // alive for whoever still holds their shared pointer.
  if (!slot || !(slot->settings == settings)) {
    const vorl::theme::ResolvedTheme& installed = vorl::theme::current_resolved_theme(app);
    vorl::theme::ResolvedTheme made = vorl::theme::resolve_theme(settings, dark);
    // What the app decided beyond the colours stays as the app has it.
    made.reduce_motion = installed.reduce_motion;
    made.arrow_cursor = installed.arrow_cursor;
    made.scrollbar_visibility = installed.scrollbar_visibility;
    slot = ReaderThemeCache::Made{std::move(settings),
                                  std::make_shared<const vorl::theme::ResolvedTheme>(made)};
  }
  return slot->theme;
}

void sync_reader_fullscreen(Reader& reader, fw::Window& window, fw::App& app) {
  if (!vorl::components::touch_layout(app)) {
    // Forgetting the last state makes the next frame under the touch layout compare unequal, so
    // full screen is settled afresh there.
    reader.fullscreen_follows.reset();
    return;
  }
  if (reader.fullscreen_follows == reader.controls_visible) return;
  reader.fullscreen_follows = reader.controls_visible;
  const auto handle = fw::window_handle_of(app, window);
  if (!handle) return;
  const bool want = !reader.controls_visible;
  // Carries the handle and the wanted state by value, because the window reference belongs to this
  // call and may not outlive it.
  app.defer([handle = *handle, want](fw::App& app) {
    static_cast<void>(fw::update_window(
        app, handle, [want](fw::Window&, fw::PlatformWindow& native, fw::App&) {
          // The native call only flips the mode, so it is compared first: a window already full
          // screen when that is wanted is left alone.
          if ((native.mode() == fw::WindowMode::Fullscreen) != want) native.toggle_fullscreen();
        }));
  });
}

fw::AnyElement render_reader_root(Reader& reader, fw::Window& window, fw::Context<Reader>& cx) {
  sync_reader_fullscreen(reader, window, cx);
  const ReaderSettings settings = reader.settings.get(cx);
  const bool dark = reader_wants_dark(settings.background, reader_window_dark(window, cx));
  if (dark == vorl::theme::current_resolved_theme(cx).dark) {
    return render_reader_view(reader, window, cx);
  }
  auto theme = reader_theme_for(cx, dark);
  fw::AnyElement content;
  {
    // Installed for what the render reads now; the wrapper installs it again for the layout
    // and painting that follow (and for what the reader defers, through its captured scope).
    vorl::components::ProviderScope scope(cx, nullptr, theme);
    content = render_reader_view(reader, window, cx);
  }
  // The theme is moved only here, after the scope above has used it. The view inside was already
  // built under it.
  return fw::AnyElement(fw::div().id("reader-theme").size_full().child(
      vorl::components::with_provider_scope(nullptr, std::move(theme), std::move(content))));
}

}  // namespace velpra::ui::reader
