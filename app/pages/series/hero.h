#pragma once
// The head of the series page: cover, badges, title, credits, a row of reading facts, the other
// copies already in the library, the progress bar, the synopsis, the bookmarks and the actions
// (reading buttons, library controls, the link to the series' source). The page hands it the
// series and its state on every render (`update_series_head`); the head reports its drawn size
// through `size` so the page can place it. It fetches nothing; its writes go through the
// mutations it was given. UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/data/mutations.h"
#include "app/data/query_keys.h"
#include "app/pages/memo_cell.h"
#include "app/pages/series/chapter_list.h"
#include "app/pages/series/move/move_dialog.h"
#include "app/pages/series/sources/series_sources.h"
#include "app/widgets/shelves/shelf_dialog.h"
#include "framework/app/app.h"
#include "framework/element/element.h"
#include "framework/window/view.h"
#include "src/records/payloads.h"
#include "base/url/url.h"
#include "ui-library/components/menu/items.h"
#include "ui-library/query/observer.h"
#include "ui-library/use/signal.h"

namespace velpra::ui::pages::series {

using ShelvesObserver = vorl::query::QueryObserver<data::ShelvesKey, records::Shelves, std::string>;
using HeroSize = std::pair<float, float>;

struct SeriesHero {
  std::string source;
  std::string manga;
  vorl::use::Signal<HeroSize> size;
  data::LibraryActions actions;
  data::WriteMutation<data::SeriesList> dismiss;
  std::shared_ptr<DuplicatesObserver> duplicates;
  std::shared_ptr<ShelvesObserver> shelves;
  data::WriteMutation<data::ShelfChange> shelf_change;
  std::optional<fw::Entity<widgets::ShelfDialog>> shelf_dialog;
  std::optional<fw::Entity<MoveDialog>> move_dialog;  // drawn after the head, opened by `actions`
  std::optional<fw::Entity<SeriesSources>> sources;   // the sources trigger and its panel
  std::optional<std::pair<SeriesData, StateData>> data;
  struct KeptRhythm {
    std::optional<records::Rhythm> rhythm;
    std::int64_t at = 0;
  };
  std::optional<KeptRhythm> rhythm;
  // The also-in-library rows, kept per duplicates snapshot and series (both by identity).
  MemoCell<std::pair<std::shared_ptr<const records::Duplicates>, SeriesData>,
           std::vector<records::LibraryEntry>>
      also_in_library_memo;
  bool synopsis_expanded = false;
  std::uint64_t updates = 0;         // how many pairs it took, for tests
  std::uint64_t lookalike_scans = 0;  // how many times the library was scanned, for tests

  fw::AnyElement render(fw::Window& window, fw::Context<SeriesHero>& cx);
};

// A new head for the series (source, manga) with its handles, among them the page's move dialog
// and sources panel, both navigating `router`; no data yet, synopsis folded.
fw::Entity<SeriesHero> new_series_hero(std::string source, std::string manga,
                                       std::weak_ptr<vorl::router::RouterState> router,
                                       fw::App& app);

// Takes the pair unless it holds these very objects: stores it with the series' rhythm, resets
// the measured size to (0, 0) and draws again.
void update_series_head(SeriesHero& hero, fw::Context<SeriesHero>& cx, SeriesData series,
                        StateData state);

// The library menu's items over one shown entry, ids "{prefix}-favorite", "-pin", "-status",
// "-move" (only when the actions hold a move), "-remove": each change sends the one field it
// changes; the library page's cards and rows use them too.
using SharedEntry = std::shared_ptr<const records::LibraryEntry>;
std::vector<vorl::components::MenuGroup> library_entry_menu(std::string_view prefix,
                                                            SharedEntry entry,
                                                            const data::LibraryActions& actions);

// A window at least 768 px wide and wider than 1.2 times its height, with the responsive layout
// on.
bool is_landscape_wide(fw::Window& window, fw::App& app);
// The head's compact form: the narrowest width class, or a landscape-wide window.
bool hero_compact(fw::Window& window, fw::App& app);

// The 2:3 cover box `width` px wide, its corners rounded by `radius` px: the cover when the
// covers service holds it, else the placeholder icon.
fw::AnyElement cover_image(const std::optional<url::Url>& cover, float width, fw::Window& window,
                           fw::App& app, float radius = 6);
// The cover filling its whole box, for the head's backdrop; none without a cover or while the
// covers service holds no picture for it.
std::optional<fw::AnyElement> cover_backdrop(const std::optional<url::Url>& cover, fw::App& app);
// The placeholder icon's size: width / 4 within 14..32 px.
float cover_placeholder_icon_size(float width);

}  // namespace velpra::ui::pages::series
