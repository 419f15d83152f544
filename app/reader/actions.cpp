/*
 * Turns input from the reader's controls into changes of its state. Select values and tab indices
 * are checked first, and a bad one changes nothing. Display choices then share
 * apply_display_change, while page and chapter moves are handed to the navigation calls. A group
 * choice remembers the group and replaces the route, which the reader follows afterwards. Flags
 * kept on the reader itself are set directly, and a notify has the view drawn again.
 */
#include "app/reader/actions.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/reader/loads.h"
#include "app/reader/navigation.h"
#include "app/reader/pointer.h"
#include "app/reader/settings/toggles.h"
#include "app/reader/timers.h"
#include "base/text/white_space.h"
#include "src/archives/local_series.h"
#include "ui-library/components/roving.h"
#include "ui-library/components/toasts/store.h"
#include "ui-library/router/router.h"

namespace velpra::ui::reader {

namespace {

// A type of its own, because the app's globals are looked up by type. A null queue in it reads the
// same as no global at all.
struct InstalledReaderDownloads {
  std::shared_ptr<ChapterDownloadQueue> queue;
};

}  // namespace

void focus_reader_root(const Reader& reader, fw::Window& window) { window.focus(reader.focus); }

bool end_card_button_focused(const Reader& reader, const ReaderSettings& settings,
                             const fw::Window& window, fw::App& app) {
  // The card must be in view as well: a button that still holds the focus after the card has gone
  // does not count.
  return end_card_in_view(reader, settings, app) &&
         std::ranges::any_of(reader.end_card_buttons,
                             [&](const fw::FocusHandle& h) { return h.is_focused(window); });
}

void on_fit_select(Reader& reader, std::string_view value, fw::Window& window,
                   fw::Context<Reader>& cx) {
  // The select's values have no white space: a padded one is not an option.
  if (text::trim_white_space(value).size() != value.size()) return;
  const auto number = parse_page_number(value);
  // The number is used as a position in the table, so "6" is the last option and "7" is refused
  // before the lookup.
  if (!number || *number >= kFitSelectOrder.size()) return;
  const auto fit = kFitSelectOrder[*number];
  apply_display_change(
      reader, [fit](ReaderSettings& s) { s.fit = fit; }, window, cx);
}

void on_background_tabs(Reader& reader, std::size_t index, fw::Window& window,
                        fw::Context<Reader>& cx) {
  // The check comes before the cast, which would otherwise make an enum value that no tab stands
  // for.
  if (index > 2) return;
  const auto background = static_cast<velpra::settings::ReaderBackground>(index);
  apply_display_change(
      reader, [background](ReaderSettings& s) { s.background = background; }, window, cx);
}

void on_page_slider(Reader& reader, float number, fw::Window& window, fw::Context<Reader>& cx) {
  std::uint32_t whole = 0;
  // Converting a float outside the target's range is undefined, so both ends are handled before
  // the cast. The limit itself rounds up to 4294967296 as a float, hence ">=". NaN fails both
  // comparisons and leaves 0.
  if (number >= static_cast<float>(std::numeric_limits<std::uint32_t>::max())) {
    whole = std::numeric_limits<std::uint32_t>::max();
  } else if (number > 0) {
    whole = static_cast<std::uint32_t>(number);
  }
  // From a 1-based page number to an index: 3.0 gives 2, 1.9 is cut to 1 and gives 0, and -3.0
  // stays at 0 instead of wrapping round.
  const std::uint32_t index = whole == 0 ? 0 : whole - 1;
  if (index != reader.current_page) go_to_page(reader, index, window, cx);
}

void choose_group(Reader& reader, const std::string& group, fw::Context<Reader>& cx) {
  // Set before the router is looked up, so the preference holds even when the router is gone.
  reader.preferred_group = group;
  auto router = reader.router.lock();
  if (!router) return;
  const ReaderQuery query = reader.route.get_untracked(cx);
  vorl::router::Location target =
      reader_route_path(query.source, query.manga, query.chapter, std::nullopt);
  // Pairs the reader does not own stay as the link gave them; the page is left to the reader,
  // since a group change keeps the place.
  const vorl::router::SearchParams now = vorl::router::parse_search_params(router->location().query);
  std::vector<QueryParam> params(now.begin(), now.end());
  // The old group has to go before the new one is added, or the query would carry two. Choosing H
  // on "group=G&page=4&from=updates" keeps "from=updates", drops the page and leaves only
  // "group=H".
  std::erase_if(params, [](const QueryParam& p) { return p.first == "group" || p.first == "page"; });
  params.emplace_back("group", group);
  normalize_route_query(Route{Route::Reader{}}, params);
  target.query =
      vorl::router::encode_search_params(vorl::router::SearchParams(params.begin(), params.end()));
  // Replacing adds no history entry, so going back does not step through earlier group choices.
  router->navigate(target, vorl::router::HistoryMode::replace(), cx);
}

void set_reader_download_queue(fw::App& app, std::shared_ptr<ChapterDownloadQueue> queue) {
  app.set_global(InstalledReaderDownloads{std::move(queue)});
}

std::shared_ptr<ChapterDownloadQueue> reader_download_queue(fw::App& app) {
  const auto* installed = app.try_global<InstalledReaderDownloads>();
  return installed ? installed->queue : nullptr;
}

void download_from_reader(Reader& reader, fw::Context<Reader>& cx) {
  if (!reader.open || reader.source_id == archives::kLocalSourceId) return;
  const auto queue = reader_download_queue(cx.app());
  if (!queue) return;
  // Asks for the group that is actually open, which can differ from the preferred one.
  const ChapterDownloadRequest request{reader.source_id, reader.manga_id,
                                       reader.open->chapter.id.text, reader.open->group};
  if (!queue->enqueue_chapter_download(request, cx)) return;
  auto toast = vorl::components::toast_titled("", "Downloading the chapter");
  toast = vorl::components::toast_with_description(
      std::move(toast), "It stays readable offline. Follow it in Downloads.");
  toast.icon = "i-lucide-download";
  vorl::components::add_toast(std::move(toast), cx);
}

void toggle_auto_scroll(Reader& reader, fw::Context<Reader>& cx) {
  // The states are 2 for off, 0 for running and 1 for paused, so 0 does not mean off here.
  if (reader.auto_scroll == 2) {
    hide_controls_if_idle(reader, cx);
    reader.auto_scroll = 0;
  } else {
    reader.auto_scroll = 2;
  }
  cx.notify();
}

void pause_auto_scroll(Reader& reader, fw::Context<Reader>& cx) {
  if (reader.auto_scroll == 2) return;
  reader.auto_scroll = reader.auto_scroll == 0 ? 1 : 0;
  cx.notify();
}

std::uint16_t stepped_auto_scroll_speed(std::uint16_t speed, int steps) {
  const double scaled = speed * std::pow(1.25, steps);
  // Rounds to whole fifths and clamps before the cast, so the result fits 16 bits. One step up
  // from 100 gives 125; one step down from 20 gives 16, which rounds to 3 fifths, is raised to 4
  // and stays at 20.
  const double fifths = std::clamp(std::round(scaled / 5.0), 4.0, 300.0);
  return static_cast<std::uint16_t>(fifths * 5.0);
}

void step_auto_scroll_speed(Reader& reader, int steps, fw::Context<Reader>& cx) {
  const std::uint16_t speed =
      stepped_auto_scroll_speed(reader.settings.get_untracked(cx).auto_scroll_speed, steps);
  auto write = [speed](ReaderSettings& s) { s.auto_scroll_speed = speed; };
  // Both writes take the speed worked out from the reader's own settings, so defaults that
  // differed end up equal in this one field.
  reader.settings.update(cx, write);
  reader.default_settings.update(cx, write);
}

std::size_t overview_columns(float stage_width) {
  // A stage 1180 wide gives 1148 / 148 = 7.75, so 7 columns. A stage narrower than 32 gives a
  // negative number, which the minimum of 2 replaces before the unsigned cast.
  const float fitting = std::floor((stage_width - 32.0f) / 148.0f);
  return static_cast<std::size_t>(std::max(2.0f, fitting));
}

void open_page_overview(Reader& reader, fw::Window& window, fw::Context<Reader>& cx) {
  const std::size_t columns = overview_columns(reader.viewport.viewport_size.width);
  reader.overview_open.set(true, cx);
  // Whole division gives the row: with 7 columns, page index 17 is in row 2.
  reader.overview_scroll.scroll_to_item(reader.current_page / columns, fw::ScrollStrategy::Center);
  // The page being read takes the focus: the arrows move on from it, Enter reads from there.
  vorl::components::focus_roving_item(reader.overview_focus, reader.current_page, window, cx);
  // Comes after the overview is marked open, since that is what widens loading to every page.
  schedule_page_loads(reader, cx);
}

void open_previous_chapter(Reader& reader, fw::Context<Reader>& cx) {
  if (reader.open && reader.open->chapter_index > 0)
    open_chapter_at(reader, reader.open->chapter_index - 1, false, cx);
}

void toggle_page_rail(Reader& reader, fw::Context<Reader>& cx) {
  reader.page_rail_shown = !reader.page_rail_shown;
  cx.notify();
}

void toggle_controls_pinned(Reader& reader, fw::Context<Reader>& cx) {
  reader.controls_pinned = !reader.controls_pinned;
  reader.controls_visible = true;
  // The pinned flag is flipped first, because whether a hide timer runs at all depends on it.
  restart_controls_hide_timer(reader, cx);
  cx.notify();
}

void open_webtoon_layout(Reader& reader, fw::Window& window, fw::Context<Reader>& cx) {
  apply_display_change(
      reader, [](ReaderSettings& s) { s.mode = velpra::settings::ReaderMode::Webtoon; }, window,
      cx);
}

}  // namespace velpra::ui::reader
