#include "app/reader/reader.h"

#include "app/data/queries.h"
#include "app/pages/placeholder.h"
#include "app/settings/persisted.h"
#include "base/text/white_space.h"
#include "framework/diag/panic.h"
#include "framework/element/div.h"
#include "framework/window/window.h"
#include "framework/window/window_host.h"
#include "ui-library/components/layout/breakpoints.h"
#include "ui-library/router/query_loader.h"
#include "ui-library/router/router.h"
#include "ui-library/router/search_params.h"

namespace velpra::ui::reader {

namespace {

using LoadedSeries = vorl::router::QueryDataHandle<data::SeriesKey, records::Series, std::string>;

// The loader's observer of the route's series; the reader's match always has one.
std::shared_ptr<SeriesObserver> loaded_series_of(const RouteContext& route, fw::App& app) {
  if (auto* loaded = dynamic_cast<LoadedSeries*>(route.match.data.get())) return loaded->observer;
  const auto& router = *route.router;
  fw::diag::panic("route " + router.options().routes->name(router.route.get_untracked(app)) +
                  " has no query of key velpra::ui::data::SeriesKey giving "
                  "velpra::ui::data::Series");
}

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

// An optional "+", then only decimal digits, at most 4294967295; blanks around are ignored.
std::optional<std::uint32_t> reader_page_number(std::string_view text) {
  text = velpra::text::trim_white_space(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

ReaderQuery parse_reader_params(std::string_view query) {
  static constexpr std::string_view kNames[] = {"source", "manga", "chapter", "group", "page"};
  const auto params = vorl::router::parse_search_params(query);
  ReaderQuery out;
  for (const auto& group : vorl::router::group_search_params(params, {}, kNames, true)) {
    const std::string_view value = group.values.back();
    if (group.name == "source") {
      out.source = value;
    } else if (group.name == "manga") {
      out.manga = value;
    } else if (group.name == "chapter") {
      out.chapter = value;
    } else if (group.name == "group") {
      if (!value.empty()) out.group = std::string(value);
    } else {
      out.page = reader_page_number(value);
    }
  }
  return out;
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

vorl::use::Signal<ReaderQuery> reader_params(vorl::router::RouterState& router, fw::App& app) {
  auto& cache = router.typed_cache();
  if (auto cached = vorl::router::context_get<vorl::use::Signal<ReaderQuery>>(cache)) {
    return *cached;
  }
  std::weak_ptr<vorl::router::RouterState> weak = router.weak_from_this();
  auto params = vorl::use::Signal<ReaderQuery>::computed(
      [weak](fw::App& app) {
        auto live = weak.lock();
        return live ? parse_reader_params(live->location_signal.get(app).query) : ReaderQuery{};
      },
      app);
  cache[typeid(vorl::use::Signal<ReaderQuery>)] =
      std::make_shared<const vorl::use::Signal<ReaderQuery>>(params);
  return params;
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
    auto params = reader_params(*route.router, app);
    auto loaded_series = loaded_series_of(route, app);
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
