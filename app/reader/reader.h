#pragma once
// The reader as its route opens it: the values it follows (the route's parameters, the loaded
// series, the series' library state), the settings it reads with for this title and keeps per title
// afterwards, and the view state every new reader starts from. One reader lives while the window
// stays in the reader route within one series. UI thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/data/query_keys.h"
#include "app/reader/zoom_anchor.h"
#include "app/routes/route_handler.h"
#include "app/routes/route_query.h"
#include "app/start/services.h"
#include "framework/element/element.h"
#include "framework/element/uniform_list.h"
#include "framework/window/focus.h"
#include "framework/window/scroll.h"
#include "src/records/library_records.h"
#include "src/records/manga_format.h"
#include "src/records/payloads.h"
#include "src/settings/reader_settings.h"
#include "ui-library/components/input/state.h"
#include "ui-library/query/observer.h"
#include "ui-library/use/effect.h"
#include "ui-library/use/signal.h"

namespace vorl::router {
class RouterState;
}

namespace velpra::ui::reader {

using velpra::settings::ReaderSettings;
using velpra::settings::ReaderSettingsByTitle;

using SeriesObserver = vorl::query::QueryObserver<data::SeriesKey, records::Series, std::string>;
using SeriesStateObserver =
    vorl::query::QueryObserver<data::SeriesStateKey, records::SeriesState, std::string>;

// How the open series is made, once the reader knows it (none until then); the settings effect
// reads it to tell the adapted defaults.
using SeriesFormatCell = std::shared_ptr<std::optional<records::MangaFormat>>;

inline constexpr std::string_view kJumpPlaceholder = "Page number";
// What the dim-and-warmth key brings back when both are off.
inline constexpr std::uint8_t kRememberedDim = 30;
inline constexpr std::uint8_t kRememberedWarmth = 30;

struct Reader {
  std::weak_ptr<vorl::router::RouterState> router;
  // The route's parameters, shared by every reader of the window's router.
  vorl::use::Signal<ReaderQuery> params;
  std::shared_ptr<SeriesObserver> loaded_series;  // the route loader's
  std::shared_ptr<SeriesStateObserver> series_state;
  // The series the reader opened on; another series gets another reader.
  std::string source_id;
  std::string manga_id;
  start::Services services;
  std::shared_ptr<storage::LibraryDatabase> storage;
  // As the setting was at opening; the view keeps it in step.
  bool incognito = false;

  vorl::use::Signal<ReaderSettings> settings;
  vorl::use::Signal<ReaderSettings> default_settings;
  // The settings came from the title's own entry, or were adapted to the series already.
  bool title_settings_fixed = false;
  SeriesFormatCell series_format;
  // Stores the title's settings after each change of `settings`; ends with the reader.
  vorl::use::EffectDisposer settings_effect;

  // Focused at opening, so the reader's keys work before any click.
  fw::FocusHandle focus;
  std::array<vorl::use::Signal<bool>, 8> overlay_flags;
  fw::Entity<vorl::components::InputState> jump_input;
  fw::ScrollHandle stage_scroll;
  fw::UniformListScrollHandle overview_scroll;
  bool page_rail_shown = true;
  bool controls_shown = true;
  bool controls_pinned = false;
  bool touch_layout = false;
  ReaderZoom zoom;
  ReaderScroll scroll;
  std::uint8_t remembered_dim = kRememberedDim;
  std::uint8_t remembered_warmth = kRememberedWarmth;

  fw::AnyElement render(fw::Window& window, fw::Context<Reader>& cx);
};

// The key of the title's own settings: the source id, U+001F, the manga id. None when either id
// holds U+001F itself, since such a key could name two titles: the title then keeps no entry.
std::optional<std::string> reader_title_key(std::string_view source_id, std::string_view manga_id);

// After a change of the reader's settings: settings equal to the defaults as they apply to the
// series (adapted to `format` when the defaults follow the series) remove the title's entry, any
// others become it.
void store_title_settings(const std::string& key, const ReaderSettings& chosen,
                          const vorl::use::Signal<ReaderSettings>& defaults,
                          const vorl::use::Signal<ReaderSettingsByTitle>& by_title,
                          const SeriesFormatCell& format, fw::App& app);

// A new reader for the route's series: the route's match must carry the loader's series.
fw::Entity<Reader> open_reader(const RouteContext& route, fw::Window& window, fw::App& app);

// The view of the reader route.
fw::AnyView reader_route_handler(const RouteContext& route, fw::Window& window, fw::App& app);

}  // namespace velpra::ui::reader
