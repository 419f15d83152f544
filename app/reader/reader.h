#pragma once
// The reader as its route opens it: the values it follows (the route's parameters, the loaded
// series, the series' library state), the settings it reads with for this title and keeps per title
// afterwards, and the view state every new reader starts from. One reader lives while the window
// stays in the reader route within one series. UI thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/data/query_keys.h"
#include "app/reader/db_queue.h"
#include "app/reader/store/page_store.h"
#include "app/reader/zoom_anchor.h"
#include "app/routes/route_handler.h"
#include "app/routes/route_query.h"
#include "app/start/services.h"
#include "framework/async/task.h"
#include "framework/element/element.h"
#include "framework/element/uniform_list.h"
#include "framework/window/focus.h"
#include "framework/window/scroll.h"
#include "src/records/library_records.h"
#include "src/records/manga_format.h"
#include "src/records/payloads.h"
#include "src/settings/reader_settings.h"
#include "ui-library/components/input/state.h"
#include "ui-library/components/roving.h"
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

// A page group of the paged layout: pages [start, end).
struct Spread {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  friend bool operator==(const Spread&, const Spread&) = default;
};

using PagesObserver = vorl::query::QueryObserver<data::PagesKey, records::ChapterPages, std::string>;

// Tells one pages answer from another: the query entry and the value it holds.
struct PagesAnswerId {
  const void* entry = nullptr;
  const void* value = nullptr;
  friend bool operator==(const PagesAnswerId&, const PagesAnswerId&) = default;
};

// Per page, whether an automatic spread starts a new pair there; written by the view's automatic
// pairing from the pages' edge samples.
struct PairMarks {
  std::vector<std::uint8_t> marks;
  bool out_of_date = true;
  // What the marks were worked out from: the count of pages with edge samples, the direction
  // and wide-page detection; none before the first pairing.
  struct Inputs {
    std::size_t analysed = 0;
    bool right_to_left = false;
    bool detect_wide = false;
    friend bool operator==(const Inputs&, const Inputs&) = default;
  };
  std::optional<Inputs> inputs;
};

// The known pages of the open chapter and the load state of each.
struct PageList {
  std::vector<records::ReaderPage> pages;  // reading order; its length is the page count
  std::vector<PageSlot> slots;
  std::vector<bool> reload_marks;  // load again, keeping the current picture meanwhile
  std::vector<std::uint32_t> wanted;
  std::vector<std::uint32_t> retry;
  std::map<std::uint32_t, fw::Task<void>> loads;  // dropping an entry cancels its load
  std::size_t settled_count = 0;
  bool load_trim = false;
  bool load_edges = false;
  bool answer_flag = false;  // the answer came from a finished download
  std::size_t dismissed_failures = 0;  // failed pages when the user last chose "later"
  // Pages loaded again because their file went from the cache before its picture was made; each
  // only once.
  std::set<std::uint32_t> picture_reloads;
};

// The chapter the route names, once found in the series and a group chosen.
struct OpenChapter {
  records::Chapter chapter;
  bool start_at_end = false;
  std::uint32_t start_page = 0;
  std::string group;
  data::PagesKey pages_key;
  PairMarks pair_marks;
  std::optional<PageList> page_list;
  std::shared_ptr<PagesObserver> pages_query;
  std::optional<PagesAnswerId> pages_seen;
  std::uint32_t chapter_index = 0;
};

// How one page is loaded; tests put their own in.
using PageLoader = std::function<fw::Task<PageLoadResult>(PageRequest, PageLoadOptions,
                                                          fw::AsyncApp)>;

struct Reader {
  std::weak_ptr<vorl::router::RouterState> router;
  // The route's parameters, shared by every reader of the window's router.
  vorl::use::Signal<ReaderQuery> route;
  std::shared_ptr<SeriesObserver> series_query;  // the route loader's
  std::shared_ptr<SeriesStateObserver> series_state_query;
  // The series the reader opened on; another series gets another reader.
  std::string source_id;
  std::string manga_id;
  start::Services services;
  std::shared_ptr<storage::LibraryDatabase> db;
  // The reader's database work, in order, off the UI thread.
  std::shared_ptr<ReaderDbQueue> db_queue;
  PageLoader page_loader;
  // Quitting writes what the reader holds and waits for its queue.
  fw::Subscription quit_flush;
  bool torn_down = false;
  // As the setting was at opening; the view keeps it in step.
  bool incognito = false;

  vorl::use::Signal<ReaderSettings> settings;
  vorl::use::Signal<ReaderSettings> default_settings;
  // The settings came from the title's own entry, or were adapted to the series already.
  bool settings_settled = false;
  SeriesFormatCell series_format;
  // Stores the title's settings after each change of `settings`; ends with the reader.
  vorl::use::EffectDisposer settings_effect;
  std::array<std::uint8_t, 2> comfort_memory{kRememberedDim, kRememberedWarmth};
  bool responsive = false;
  // Under the touch layout, the controls' state full screen last followed; none while the
  // layout is off.
  std::optional<bool> fullscreen_follows;

  std::shared_ptr<PagesObserver> next_pages_query;
  std::vector<fw::Task<void>> next_preloads;
  std::optional<OpenChapter> open;

  // Focused at opening, so the reader's keys work before any click.
  fw::FocusHandle focus;
  // The end card's two buttons ("Read …", then the series), which Tab reaches.
  std::array<fw::FocusHandle, 2> end_card_buttons;
  fw::Entity<vorl::components::InputState> jump_input;

  std::uint32_t current_page = 0;
  std::pair<std::uint32_t, std::uint32_t> visible_range{0, 0};
  bool overview_loads = false;
  // Zoom, its anchors, the strip's page tops, heights and widths; `zoom.page_anchor` is the
  // pending scroll the view carries out.
  ReaderZoom zoom;
  float strip_height = 0;
  float strip_width = 0;
  // The pictures where a strip jump lands, asked for as it starts and held until it lands (their
  // pages are built only once they come near the view).
  std::vector<std::shared_ptr<const void>> landing_pictures;
  // Small stand-ins for the tiles of the pages a jump from here can cross (the page in view and
  // the pages either side), made at rest: a tile crossed before it is decoded at its size shows
  // its stand-in stretched, not an empty box.
  std::vector<std::shared_ptr<const void>> tile_previews;
  // The spread whose pictures and its neighbours' were all made when the freed memory of their
  // decodes was last handed back.
  std::optional<std::int64_t> released_at_spread;
  ReaderScroll viewport;  // the stage as last laid out
  fw::ScrollHandle scroll;
  std::uint64_t stage_cell = 0;
  fw::UniformListScrollHandle overview_scroll;
  // The overview's cells as one tab stop, moved through with the arrow keys.
  vorl::components::RovingFocus overview_focus;
  std::optional<std::string> missing_chapter;
  std::optional<std::string> preferred_group;
  fw::Instant last_turn_at{};
  fw::Instant last_wheel_at{};
  float wheel_accumulator = 0;
  float zoom_wheel_accumulator = 0;
  bool split_second_half = false;
  bool at_chapter_end = false;

  // The position this reader last wrote: chapter id and page index.
  std::optional<std::pair<std::string, std::uint64_t>> last_saved;
  // A write of the position failed since the last that went through: the user was told once.
  bool place_unsaved_told = false;
  // The same for the day's reading time and chapter count, which are not written again.
  bool reading_time_unsaved_told = false;
  fw::Task<void> save_task;
  float reading_seconds = 0;
  std::uint32_t pages_turned = 0;
  std::optional<fw::Instant> last_activity_at;
  fw::Task<void> click_task;
  fw::Task<void> controls_task;
  std::set<std::string> recorded_history;
  std::set<std::string> counted_reads;
  bool offered_mark_earlier = false;

  // The left button held down on the stage: where, and the stage's scroll offset then.
  struct StagePress {
    ReaderPoint at;
    ReaderPoint offset;
  };
  std::optional<StagePress> press;
  bool dragging = false;
  std::uint8_t hovered_zone = 255;
  bool swipe_armed = false;
  float swipe_accumulator = 0;

  vorl::use::Signal<bool> settings_open;
  vorl::use::Signal<bool> jump_open;
  vorl::use::Signal<bool> shortcuts_open;
  vorl::use::Signal<bool> overview_open;
  vorl::use::Signal<bool> chapters_menu_open;
  vorl::use::Signal<bool> actions_menu_open;
  vorl::use::Signal<bool> display_menu_open;
  vorl::use::Signal<bool> group_menu_open;
  bool controls_visible = true;
  bool pointer_over_controls = false;
  bool controls_pinned = false;
  bool distraction_free = false;
  bool hide_everything = false;
  bool page_rail_shown = true;
  std::uint8_t auto_scroll = 2;  // 0 running, 1 paused, 2 off
  bool webtoon_hint_dismissed = false;

  fw::AnyElement render(fw::Window& window, fw::Context<Reader>& cx);
};

// The eight overlay flags in the order they are read: settings, jump, shortcuts, overview,
// chapters menu, actions menu, display popover, group menu.
std::array<const vorl::use::Signal<bool>*, 8> overlay_flags(const Reader& reader);

// Any overlay of the reader is open (each flag read tracked).
bool any_overlay_open(const Reader& reader, fw::App& app);

// The position to save, dated `now_unix`: none without an open chapter with pages.
std::optional<records::ReadingProgress> progress_snapshot(const Reader& reader,
                                                          std::int64_t now_unix);

// Whole seconds since 1970 of the app's wall clock; 0 before.
std::int64_t unix_now(const fw::App& app);

// Brings the reader in line with its route and its queries: opens the route's chapter when it
// changed (saving the old position, choosing the start page, starting its pages query, recording
// the visit) and takes a new pages answer over. Cheap when nothing changed: the view runs it at
// every render.
void open_chapter(Reader& reader, fw::Context<Reader>& cx);

// The key of the title's own settings: the source id, U+001F, the manga id. None when the source
// id holds U+001F itself, since its key could be another title's: such a title keeps no entry.
std::optional<std::string> reader_title_key(std::string_view source_id, std::string_view manga_id);

// The settings a title gets from the defaults: adapted to how its series is made (`format`, none
// until the reader knows it) when the defaults follow the series.
inline ReaderSettings title_baseline(const ReaderSettings& defaults,
                                     const std::optional<records::MangaFormat>& format) {
  return velpra::settings::adjust_for_series(defaults, format);
}

// After a change of the reader's settings: settings equal to the defaults as they apply to the
// series (adapted to `format` when the defaults follow the series) remove the title's entry, any
// others become it; an in-place write of the map that notifies its readers either way.
void store_title_settings(const std::string& key, const ReaderSettings& chosen,
                          const vorl::use::Signal<ReaderSettings>& defaults,
                          const vorl::use::Signal<ReaderSettingsByTitle>& by_title,
                          const SeriesFormatCell& format, fw::App& app);

// A new reader's own settings: a copy of the title's entry (settled: the series format never
// adjusts them) or of the defaults, with the effect that remembers their changes for the title
// while `reader` lives.
struct TitleSettings {
  vorl::use::Signal<ReaderSettings> settings;
  bool settled = false;
  SeriesFormatCell format;
  vorl::use::EffectDisposer remembering;
};
TitleSettings resolve_title_settings(std::string_view source_id, std::string_view manga_id,
                                     fw::WeakEntity<Reader> reader, fw::App& app);

// A new reader for the route's series: the route's match must carry the loader's series. Opens
// the route's chapter and starts the controls' hide timer.
fw::Entity<Reader> create_reader(const RouteContext& route, fw::Window& window, fw::App& app);

// The view of the reader route.
fw::AnyView reader_route_handler(const RouteContext& route, fw::Window& window, fw::App& app);

}  // namespace velpra::ui::reader
