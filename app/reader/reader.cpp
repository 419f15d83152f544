#include "app/reader/reader.h"

#include "app/data/queries.h"
#include "app/pages/placeholder.h"
#include "app/routes/route_table.h"
#include "app/settings/persisted.h"
#include "framework/element/div.h"
#include "framework/window/window.h"
#include "framework/window/window_host.h"
#include "ui-library/components/layout/breakpoints.h"
#include "ui-library/router/router.h"

namespace velpra::ui::reader {

namespace {

// Under the touch layout, leaving the reader leaves full screen too.
void leave_full_screen_on_release(const fw::Entity<Reader>& reader, fw::Window& window,
                                  fw::App& app) {
  if (!vorl::components::touch_layout(app)) return;
  const auto handle = fw::window_handle_of(app, window);
  if (!handle) return;
  app.on_release(reader,
                 [handle = *handle](Reader&, fw::App& app) {
                   app.defer([handle](fw::App& app) {
                     // A window that closed meanwhile has nothing to leave.
                     static_cast<void>(fw::update_window(
                         app, handle, [](fw::Window&, fw::PlatformWindow& native, fw::App&) {
                           if (native.mode() == fw::WindowMode::Fullscreen) {
                             native.toggle_fullscreen();
                           }
                         }));
                   });
                 })
      .detach();
}

std::array<vorl::use::Signal<bool>, 8> new_overlay_flags(fw::App& app) {
  auto off = [&] { return vorl::use::create_bool_signal(false, app); };
  return {off(), off(), off(), off(), off(), off(), off(), off()};
}

}  // namespace

std::optional<std::string> reader_title_key(std::string_view source_id, std::string_view manga_id) {
  if (source_id.find('\x1f') != std::string_view::npos ||
      manga_id.find('\x1f') != std::string_view::npos) {
    return std::nullopt;
  }
  return velpra::settings::title_settings_key(source_id, manga_id);
}

void store_title_settings(const std::string& key, const ReaderSettings& chosen,
                          const vorl::use::Signal<ReaderSettings>& defaults,
                          const vorl::use::Signal<ReaderSettingsByTitle>& by_title,
                          const SeriesFormatCell& format, fw::App& app) {
  const ReaderSettings adapted =
      velpra::settings::adjust_for_series(defaults.get_untracked(app), *format);
  const bool as_defaults = chosen == adapted;
  const bool unchanged = by_title.with_untracked(app, [&](const ReaderSettingsByTitle& map) {
    const auto found = map.find(key);
    return as_defaults ? found == map.end() : found != map.end() && found->second == chosen;
  });
  if (unchanged) return;
  by_title.update(app, [&](ReaderSettingsByTitle& map) {
    if (as_defaults) {
      map.erase(key);
    } else {
      map.insert_or_assign(key, chosen);
    }
  });
}

fw::AnyElement Reader::render(fw::Window& window, fw::Context<Reader>& cx) {
  std::string title = "Reader";
  if (auto shown = router.lock()) {
    if (auto page_title = shown->title.get(cx)) title = std::move(*page_title);
  }
  return fw::AnyElement(fw::div().id("reader").size_full().track_focus(focus).child(
      pages::PlaceholderPage{std::move(title)}.render(window, cx)));
}

fw::Entity<Reader> open_reader(const RouteContext& route, fw::Window& window, fw::App& app) {
  auto reader = app.new_entity<Reader>([&](fw::Context<Reader>& cx) {
    auto params = reader_query_signal(*route.router, app);
    auto loaded_series = loaded_series_handle(route, route_name(ReaderRoute{}))->observer;
    const ReaderQuery opened = params.get_untracked(app);
    auto series_state = SeriesStateObserver::observe(
        data::series_state_query(opened.source, opened.manga, app), app);

    fw::FocusHandle focus;
    window.focus(focus);

    auto default_settings = settings::persisted_reader_settings(app);
    auto by_title = settings::persisted_reader_settings_by_title(app);
    const auto key = reader_title_key(opened.source, opened.manga);
    std::optional<ReaderSettings> own;
    if (key) {
      by_title.with_untracked(app, [&](const ReaderSettingsByTitle& map) {
        if (auto found = map.find(*key); found != map.end()) own = found->second;
      });
    }
    const bool fixed = own.has_value();
    const ReaderSettings chosen = own ? *own : default_settings.get_untracked(app);
    vorl::use::Signal<ReaderSettings> settings_signal(chosen, app);

    auto format = std::make_shared<std::optional<records::MangaFormat>>();
    vorl::use::EffectDisposer effect;
    if (key) {
      effect = vorl::use::watch(
          settings_signal,
          [key = *key, default_settings, by_title, format, self = cx.weak_entity()](
              const ReaderSettings& changed, fw::App& app) {
            if (!self.upgrade()) return;
            store_title_settings(key, changed, default_settings, by_title, format, app);
          },
          app);
    }

    start::Services services = start::app_services(app);
    auto storage = services.storage;
    const bool incognito = settings::persisted_incognito(app).get_untracked(app);

    return Reader{
        .router = route.router,
        .params = std::move(params),
        .loaded_series = std::move(loaded_series),
        .series_state = std::move(series_state),
        .source_id = opened.source,
        .manga_id = opened.manga,
        .services = std::move(services),
        .storage = std::move(storage),
        .incognito = incognito,
        .settings = std::move(settings_signal),
        .default_settings = std::move(default_settings),
        .title_settings_fixed = fixed,
        .series_format = std::move(format),
        .settings_effect = std::move(effect),
        .focus = std::move(focus),
        .overlay_flags = new_overlay_flags(app),
        .jump_input = vorl::components::new_input_state(app, kJumpPlaceholder),
        .stage_scroll = fw::ScrollHandle(),
        .overview_scroll = fw::UniformListScrollHandle(),
        .page_rail_shown = chosen.show_page_rail,
        .touch_layout = vorl::components::touch_layout(app),
    };
  });
  leave_full_screen_on_release(reader, window, app);
  return reader;
}

fw::AnyView reader_route_handler(const RouteContext& route, fw::Window& window, fw::App& app) {
  return fw::AnyView(open_reader(route, window, app));
}

}  // namespace velpra::ui::reader
