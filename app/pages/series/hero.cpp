/*
 * Builds the head of a series page: cover, title block, progress, synopsis, bookmarks, reading and
 * library buttons, and the notice for a series shown as last saved. new_series_hero creates the
 * dialogs, queries and write hooks once and stores them in a SeriesHero; update_series_head then
 * hands it a series and its state, and render turns these into elements, giving an empty box until
 * the first update. Click handlers outlive the render that made them, so they hold copies, shared
 * handles or a weak reference instead of references into the state. The measured size goes back to
 * zero on new data or a synopsis toggle and is filled in again from the drawn bounds.
 */
#include "app/pages/series/hero.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <utility>
#include <vector>

#include "app/appearance/description.h"
#include "app/data/chapter_label.h"
#include "app/data/mutations.h"
#include "app/data/queries.h"
#include "app/pages/series/lookalikes.h"
#include "app/pages/series/series_texts.h"
#include "app/pages/series/take.h"
#include "app/rhythm/rhythm_text.h"
#include "app/routes/route_query.h"
#include "app/services/covers.h"
#include "app/start/connectivity.h"
#include "app/start/services.h"
#include "app/widgets/cards.h"
#include "app/widgets/library_status.h"
#include "app/widgets/shelves/shelf_menu.h"
#include "app/widgets/write_failure.h"
#include "base/url/file_url.h"
#include "framework/accessibility/accessibility.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "framework/log/log.h"
#include "framework/platform/path_reveal.h"
#include "framework/window/window.h"
#include "src/records/rhythm.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/confirm/confirm.h"
#include "ui-library/components/data_display/badge.h"
#include "ui-library/components/feedback/alert.h"
#include "ui-library/components/feedback/toast.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/layout/breakpoints.h"
#include "ui-library/components/menu/items.h"
#include "ui-library/components/menu/root.h"
#include "ui-library/components/providers.h"
#include "ui-library/components/toasts/store.h"
#include "ui-library/router/links.h"
#include "ui-library/theme/design.h"
#include "ui-library/use/relative_time.h"

namespace velpra::ui::pages::series {

namespace {

using fw::px;
using fw::layout::percent;
using fw::layout::rems;
using vorl::components::Button;
using vorl::theme::ColorRole;
using vorl::theme::ColorVariant;

// The category the warnings about folders and source addresses below are logged under.
constexpr std::string_view kHeroLog = "velpra::ui::series_page";

// Whole seconds since 1970 from the app's wall clock, not the system's directly, so the time
// follows whatever clock the app provides. A clock set before 1970 gives 0 instead of a negative
// time.
std::int64_t hero_unix_now(fw::App& app) {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(app.wall_now().time_since_epoch()).count();
  return std::max<std::int64_t>(seconds, 0);
}

// Scales the alpha the colour already has instead of replacing it: with a share of 0.55 an opaque
// colour ends at 0.55, and one at 0.5 ends at 0.275.
fw::Hsla hero_faded(fw::Hsla colour, float share) {
  colour.a *= share;
  return colour;
}

// Takes its strings by value and moves them into the toast, which stays on screen after the
// caller's strings are gone.
void show_toast(fw::App& app, std::string title, std::string description, std::string icon,
                ColorRole color) {
  auto toast = vorl::components::toast_with_description_owned(
      vorl::components::toast_titled_owned("", std::move(title)), std::move(description));
  toast.icon = take(std::move(icon));
  toast.color = color;
  vorl::components::add_toast(std::move(toast), app);
}

// Shows the success toast once the write has succeeded; a failure has its own toast.
template <class V>
void write_then_toast(const data::WriteMutation<V>& mutation, V payload, std::string title,
                      std::string description, std::string icon, fw::App& app) {
  // The write starts here, before the coroutine exists; the coroutine below just waits for its
  // result.
  auto run = vorl::query::mutate(mutation, std::move(payload), app);
  // The lambda captures nothing and gets everything as by-value parameters. Parameters are kept in
  // the coroutine frame, while captures would live in the temporary lambda object and dangle after
  // the first suspension.
  app.to_async()
      .foreground()
      .spawn([](fw::Task<vorl::query::MutationOutcome<std::monostate, std::string>> running,
                fw::AsyncApp cx, std::string title, std::string description,
                std::string icon) -> fw::Task<void> {
        auto outcome = co_await std::move(running);
        // A failed write ends here without a word, because the mutation's own failure callback,
        // given to it in new_series_hero, has the message. A second toast here would report the
        // same failure twice.
        if (!outcome) co_return;
        cx.update([&](fw::App& a) {
          show_toast(a, std::move(title), std::move(description), std::move(icon),
                     ColorRole::Success);
        });
      }(std::move(run), app.to_async(), std::move(title), std::move(description), std::move(icon)))
      .detach();
}

// One small icon with its text beside it, the shape shared by all entries of the stat row. The
// colour goes to the icon alone; the text takes the colour of the row around it.
fw::AnyElement icon_label(fw::Hsla colour, std::string icon, std::string text, fw::Window& window,
                          fw::App& app) {
  return fw::AnyElement(
      fw::div()
          .flex()
          .items_center()
          .gap(rems(0.375f))
          .child(vorl::components::Icon(std::move(icon)).size(14).color(colour).render(window, app))
          .child(fw::AnyElement(fw::text(std::move(text)))));
}

// ---- Title block ----

fw::AnyElement stat_row(const records::Series& series, const records::SeriesState& state,
                        fw::Window& window, fw::App& app) {
  const auto& theme = vorl::theme::current_resolved_theme(app);
  const auto& chapters = series.manifest.chapters;
  const std::size_t n = chapters.size();
  // Counted against the chapters in the list, the same count progress_bar uses, so the "read"
  // figure and the bar agree.
  const std::size_t r = read_in_list(chapters, state.read);
  const std::size_t d = complete_downloads(state.downloads);
  const fw::Hsla icon = theme.text_muted;
  auto row = fw::div()
                 .id("series-stats")
                 .flex()
                 .flex_wrap()
                 .gap_x(rems(1))
                 .gap_y(rems(0.25f))
                 .text_size(rems(0.875f))
                 .text_color(theme.text_medium);
  row = take(std::move(row).child(
      icon_label(icon, "i-lucide-layers", chapter_count_text(n), window, app)));
  row = take(std::move(row).child(
      icon_label(icon, "i-lucide-circle-check", fmt::format("{} read", r), window, app)));
  // Zero downloads leave the entry out, whereas the chapter and read counts above are shown even
  // at zero.
  if (d > 0) {
    row = take(std::move(row).child(icon_label(icon, "i-lucide-hard-drive-download",
                                               fmt::format("{} downloaded", d), window, app)));
  }
  // A list without a newest publication time gets no "Updated" entry. The age is worked out at
  // render time, so the wording moves on with each later draw.
  if (auto newest = newest_publication(chapters)) {
    row = take(std::move(row).child(
        icon_label(icon, "i-lucide-clock",
                   "Updated " + vorl::use::format_relative_time(hero_unix_now(app) - *newest).str(),
                   window, app)));
  }
  if (state.stats.last_device) {
    row = take(
        std::move(row).child(icon_label(icon, "i-lucide-monitor-smartphone",
                                        "Last read on " + *state.stats.last_device, window, app)));
  }
  // Under a minute of reading is left out: 59 seconds show nothing, 60 are the first to be
  // formatted.
  if (state.stats.seconds >= 60) {
    row = take(std::move(row).child(
        icon_label(icon, "i-lucide-timer", format_reading_duration(state.stats.seconds) + " read",
                   window, app)));
  }
  const float pace = state.stats.chapters_per_week;
  // A pace of zero hides both the pace and the estimate, so caught_up_estimate is not asked to
  // work with a rate of zero.
  if (pace > 0) {
    row = take(std::move(row).child(
        icon_label(icon, "i-lucide-trending-up", format_pace(pace) + " a week", window, app)));
    // With everything read there is nothing to catch up on. The check also keeps the unsigned n -
    // r above zero: 40 chapters with 30 read pass 10 to the estimate.
    if (r < n) {
      row = take(std::move(row).child(icon_label(
          icon, "i-lucide-flag", "Caught up " + caught_up_estimate(n - r, pace), window, app)));
    }
  }
  return fw::AnyElement(std::move(row));
}

// The library's look-alikes of the head's series, scanned once per duplicates snapshot and series.
std::shared_ptr<const std::vector<records::LibraryEntry>> also_in_library_entries(
    SeriesHero& hero, fw::App& app) {
  auto duplicates = hero.duplicates ? hero.duplicates->data(app) : nullptr;
  // Null means "not known yet": the duplicates query has no data, or the head has no series.
  // title_block treats null and an empty list alike and draws no rows.
  if (!duplicates || !hero.data) return nullptr;
  const SeriesData& series = hero.data->first;
  // The key is the pair of shared pointers, so a new duplicates snapshot or a new series object
  // brings a new scan, while plain redraws reuse the stored list.
  return hero.also_in_library_memo.get({duplicates, series}, true, [&] {
    // Counts scans that really ran, not calls; it stands inside the callback so that a memo hit
    // leaves it unchanged.
    ++hero.lookalike_scans;
    return similar_library_entries(*duplicates, series->manifest.manga);
  });
}

// One line per look-alike: a link named after its source, and a button that records the two as
// different series. The caller skips this for an empty list, since even an empty box would take up
// a gap in its column.
fw::AnyElement also_in_library_rows(const SeriesHero& hero,
                               const std::shared_ptr<const std::vector<records::LibraryEntry>>& found,
                               fw::Window& window, fw::App& app) {
  if (!found || found->empty()) return fw::AnyElement(fw::div());
  const auto& entries = *found;
  const auto& theme = vorl::theme::current_resolved_theme(app);
  // The page's own series, which is the first half of the pair each dismiss button sends.
  const records::SeriesRef key{records::SourceId{hero.source}, records::MangaId{hero.manga}};
  auto column = fw::div().id("series-also-list").flex().flex_col().gap(rems(0.25f));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& entry = entries[i];
    // The position goes into the element ids, so two look-alikes from the same source still get
    // different ids.
    const auto n = static_cast<std::int64_t>(i);
    const auto& name = entry.manga.attribution.source_name;
    Button open = vorl::components::new_button(fw::ElementId("series-also", n), name);
    // The visible text is just the source name, which can repeat between rows; the spoken label
    // adds the title to tell them apart.
    open.accessible_label =
        fmt::format("Also in your library from {}: {}", name, entry.manga.title);
    open.size = vorl::components::ButtonSize::Sm;
    // The link leads to the look-alike's own series page, so it is built from the entry's source
    // and id, not from the hero's.
    open = take(std::move(open)
                    .with_variant(ColorVariant::Link)
                    .with_color(ColorRole::Primary)
                    .with_link(series_route_path(entry.manga.attribution.source.text,
                                                 entry.manga.id.text)));
    Button dismiss = vorl::components::new_button(fw::ElementId("series-also-dismiss", n), "");
    dismiss.accessible_label =
        fmt::format("{} on {} is not the same series", entry.manga.title, name);
    dismiss.size = vorl::components::ButtonSize::Xs;
    dismiss = take(std::move(dismiss)
                       .with_icon("i-lucide-x")
                       .with_tooltip("Not the same series")
                       .with_variant(ColorVariant::Ghost)
                       .with_color(ColorRole::Neutral));
    // The handler keeps its own copy of the pair, as the entries may have been replaced by the
    // time of the click. The result is dropped because the mutation was created with a toast for
    // its failures.
    dismiss = vorl::components::button_on_click(
        std::move(dismiss),
        [mutation = hero.dismiss, pair = data::SeriesList{key, records::series_ref(entry.manga)}](
            const fw::ClickEvent&, fw::Window&, fw::App& a) {
          static_cast<void>(vorl::query::mutate(mutation, pair, a));
        });
    column = take(std::move(column).child(
        fw::AnyElement(fw::div()
                           .flex()
                           .items_center()
                           .gap(rems(0.375f))
                           .text_size(rems(0.875f))
                           .child(vorl::components::Icon("i-lucide-copy")
                                      .size(14)
                                      .color(theme.text_muted)
                                      .render(window, app))
                           .child(fw::AnyElement(fw::text("Also in your library from")))
                           .child(std::move(open).render(window, app))
                           .child(std::move(dismiss).render(window, app)))));
  }
  return fw::AnyElement(std::move(column));
}

// The text column beside the cover: badges, title, credits, stats, release rhythm and look-alikes,
// in that order. Optional lines are left out altogether instead of being added empty, so the
// column's gaps stay even.
fw::AnyElement title_block(const SeriesHero& hero, const records::Series& series,
                           const records::SeriesState& state,
                           const std::shared_ptr<const std::vector<records::LibraryEntry>>& also,
                           bool compact, fw::Window& window, fw::App& app) {
  const auto& theme = vorl::theme::current_resolved_theme(app);
  const auto& manga = series.manifest.manga;
  auto badges = fw::div()
                    .flex()
                    .flex_wrap()
                    .gap(rems(0.375f))
                    .child(vorl::components::Badge{}
                               .with_label(manga.attribution.source_name)
                               .with_color(ColorRole::Neutral)
                               .with_variant(ColorVariant::Soft)
                               .render(window, app));
  // A series outside the library has no entry and thus no status; it shows the source badge alone.
  if (state.entry) {
    badges = take(std::move(badges).child(
        vorl::components::Badge{}
            .with_label(std::string(records::status_label(state.entry->status)))
            .with_color(widgets::library_status_role(state.entry->status))
            .with_variant(ColorVariant::Soft)
            .render(window, app)));
  }
  // The zero minimum width lets this column become narrower than its longest word or title, as in
  // CSS flex layout; without it a long title could push past the edge of the head. The compact
  // form has smaller type but allows three title lines where the wide one allows two.
  auto block = fw::div()
                   .flex()
                   .flex_col()
                   .gap(px(compact ? 8 : 12))
                   .min_w(px(0))
                   .child(fw::AnyElement(std::move(badges)))
                   .child(fw::AnyElement(fw::div()
                                             .id("series-title")
                                             .font_weight(700)
                                             .text_size(rems(compact ? 1.25f : 1.875f))
                                             .line_clamp(compact ? 3 : 2)
                                             .overflow_hidden()
                                             .text_color(theme.text_strong)
                                             .child(fw::AnyElement(fw::text(manga.title)))));
  if (auto credits = credits_line(manga); !credits.empty()) {
    block =
        take(std::move(block).child(fw::AnyElement(fw::div()
                                                       .id("series-credits")
                                                       .text_size(rems(0.875f))
                                                       .text_color(theme.text_muted)
                                                       .child(fw::AnyElement(fw::text(credits))))));
  }
  block = take(std::move(block).child(stat_row(series, state, window, app)));
  // Two checks, because they say different things: the outer one is empty before the first update,
  // the inner one when the estimate found no rhythm for these chapters.
  if (hero.rhythm && hero.rhythm->rhythm) {
    const records::Rhythm& rhythm = *hero.rhythm->rhythm;
    // Stalled is tested first, so a stalled series shows the hourglass even when its cadence is
    // irregular too.
    const char* icon = rhythm.stalled ? "i-lucide-hourglass"
                       : rhythm.cadence.kind == records::Cadence::Kind::Irregular
                           ? "i-lucide-calendar-range"
                           : "i-lucide-calendar-clock";
    // The text is described as of the time kept with the estimate, not the time of this draw, so
    // the words match the moment the rhythm was computed for.
    block = take(std::move(block).child(fw::AnyElement(
        fw::div()
            .id("series-rhythm")
            .flex()
            .items_center()
            .gap(rems(0.375f))
            .text_size(rems(0.875f))
            .text_color(theme.text_medium)
            .child(
                vorl::components::Icon(icon).size(14).color(theme.text_muted).render(window, app))
            .child(fw::AnyElement(
                fw::text(rhythm::describe_release_rhythm(rhythm, hero.rhythm->at)))))));
  }
  // An empty child would still take a gap of the column below the last line.
  if (also && !also->empty())
    block = take(std::move(block).child(also_in_library_rows(hero, also, window, app)));
  return fw::AnyElement(std::move(block));
}

// The share of listed chapters that are read, drawn as a filled part of a 4 px track: 3 read of 12
// give 0.25 and a fill of 25 percent.
fw::AnyElement progress_bar(const records::Series& series, const records::SeriesState& state,
                            bool compact, fw::App& app) {
  const auto& theme = vorl::theme::current_resolved_theme(app);
  const auto& chapters = series.manifest.chapters;
  // An empty chapter list is treated as nothing read; dividing 0 by 0 in floats would give NaN as
  // the width.
  const float share = chapters.empty() ? 0.0f
                                       : static_cast<float>(read_in_list(chapters, state.read)) /
                                             static_cast<float>(chapters.size());
  auto bar = fw::div()
                 .id("series-progress")
                 .h(px(4))
                 .rounded(9999)
                 .overflow_hidden()
                 .bg(theme.surface_emphasis);
  // The track spans the full width in the compact layout and is fixed at 280 px in the wide one.
  bar = compact ? std::move(bar).w_full() : std::move(bar).w(px(280));
  return fw::AnyElement(std::move(bar).child(
      fw::AnyElement(
      fw::div().id("series-progress-fill").h_full().w(percent(share * 100)).bg(theme.secondary))));
}

// ---- Synopsis ----

void toggle_synopsis(const fw::WeakEntity<SeriesHero>& weak, fw::App& app) {
  // The button holds a weak reference, so a click handled after the hero is gone changes nothing,
  // and the result of the update is dropped for that reason.
  static_cast<void>(weak.update(app, [](SeriesHero& hero, fw::Context<SeriesHero>& cx) {
    hero.synopsis_expanded = !hero.synopsis_expanded;
    // Folding or unfolding changes the head's height, so the old measurement is discarded. The
    // on_bounds handler set in SeriesHero::render writes the new one once the head has been laid
    // out.
    hero.size.set({0, 0}, cx.app());
    cx.notify();
  }));
}

// Returns nothing when the cleaned description has no paragraphs, which lets the caller leave the
// whole box out instead of drawing a bare heading.
std::optional<fw::AnyElement> synopsis_section(const SeriesHero& hero,
                                               const fw::WeakEntity<SeriesHero>& weak,
                                               const records::Manga& manga, bool compact,
                                               fw::Window& window, fw::App& app) {
  const auto paragraphs = clean_synopsis(manga.description);
  if (paragraphs.empty()) return std::nullopt;
  const auto& theme = vorl::theme::current_resolved_theme(app);
  const bool is_long = synopsis_is_long(paragraphs);
  // Folding needs all three: a long text, the compact layout and no request to expand. The wide
  // layout therefore shows the full text whatever synopsis_expanded says, and the flag keeps its
  // value for a return to compact.
  const bool folded = is_long && compact && !hero.synopsis_expanded;
  auto heading =
      fw::div()
          .h(px(22))
          .flex()
          .items_center()
          .gap(rems(0.375f))
          .text_size(rems(0.75f))
          .font_weight(600)
          .text_color(theme.text_muted)
          .child(vorl::components::Icon("i-lucide-text-quote")
                     .size(13)
                     .color(theme.text_muted)
                     .render(window, app))
          .child(fw::AnyElement(fw::div().flex_1().child(fw::AnyElement(fw::text("SYNOPSIS")))));
  // The same first two conditions as for folding, without the third: the button has to stay after
  // expanding, or there would be no way back to the short form.
  if (is_long && compact) {
    Button toggle = vorl::components::new_button("series-synopsis-more",
                                                 hero.synopsis_expanded ? "Less" : "More");
    toggle.accessible_label =
        hero.synopsis_expanded ? "Show less of the synopsis" : "Show the whole synopsis";
    toggle.size = vorl::components::ButtonSize::Sm;
    toggle =
        take(std::move(toggle).with_variant(ColorVariant::Ghost).with_color(ColorRole::Primary));
    // Captures the weak reference and not the hero, which is a plain reference here and may not be
    // kept beyond this render.
    toggle = vorl::components::button_on_click(
        std::move(toggle),
        [weak](const fw::ClickEvent&, fw::Window&, fw::App& a) { toggle_synopsis(weak, a); });
    heading = take(std::move(heading).child(std::move(toggle).render(window, app)));
  }
  auto body = fw::div().flex().flex_col().gap(rems(0.625f));
  // Folded, one paragraph is asked for and the last argument is true; otherwise all paragraphs
  // are. With five paragraphs that is 1 against 5.
  for (auto& paragraph : appearance::description_paragraphs(
           paragraphs, folded ? 1 : paragraphs.size(), theme.text_body, folded)) {
    body = take(std::move(body).child(std::move(paragraph)));
  }
  return fw::AnyElement(fw::div()
                            .id("series-synopsis")
                            .max_w(px(760))
                            .p(rems(0.75f))
                            .border(1)
                            .border_color(theme.line_subtle)
                            .rounded(8)
                            .bg(theme.surface_subtle)
                            .flex()
                            .flex_col()
                            .gap(rems(0.5f))
                            .child(fw::AnyElement(std::move(heading)))
                            .child(fw::AnyElement(std::move(body))));
}

// ---- Bookmarks ----

std::optional<fw::AnyElement> bookmarks_section(const SeriesHero& hero,
                                                const records::Series& series,
                                                const records::SeriesState& state,
                                                fw::Window& window, fw::App& app) {
  const auto& chapters = series.manifest.chapters;
  // The chips are made from this same chapter list, which is what makes chip.chapter below a valid
  // index into it.
  const auto chips = series_bookmark_chips(chapters, state.bookmarks);
  // Without chips the section is left out, heading included.
  if (chips.empty()) return std::nullopt;
  const auto& theme = vorl::theme::current_resolved_theme(app);
  auto strip = fw::div().flex().flex_wrap().gap(rems(0.375f));
  for (std::size_t i = 0; i < chips.size(); ++i) {
    const auto& chip = chips[i];
    Button button = vorl::components::new_button(
        fw::ElementId("series-bookmark", static_cast<std::int64_t>(i)), chip.label);
    button.accessible_label = "Bookmark: " + chip.label;
    button.size = vorl::components::ButtonSize::Xs;
    // Each chip is a plain link into the reader at its chapter and page, so it needs no click
    // handler.
    button = take(std::move(button)
                      .with_icon("i-lucide-bookmark")
                      .with_variant(ColorVariant::Soft)
                      .with_color(ColorRole::Neutral)
                      .with_link(reader_route_path(hero.source, hero.manga,
                                                   chapters[chip.chapter].id.text, chip.page)));
    strip = take(std::move(strip).child(std::move(button).render(window, app)));
  }
  return fw::AnyElement(
      fw::div()
          .id("series-bookmarks")
          .flex()
          .flex_col()
          .gap(rems(0.5f))
          .child(fw::AnyElement(fw::div()
                                    .flex()
                                    .items_center()
                                    .gap(rems(0.375f))
                                    .text_size(rems(0.75f))
                                    .font_weight(600)
                                    .text_color(theme.text_muted)
                                    .child(vorl::components::Icon("i-lucide-bookmark")
                                               .size(13)
                                               .color(theme.text_muted)
                                               .render(window, app))
                                    .child(fw::AnyElement(fw::text("BOOKMARKS")))))
          .child(fw::AnyElement(std::move(strip))));
}

// ---- Library controls ----

// Each writes one entry back; neither asks nor shows a toast.
void toggle_series_favorite(const records::LibraryEntry& entry,
                            const data::WriteMutation<data::LibraryEntryChange>& save,
                            fw::App& app) {
  // The new value is worked out from the entry the control was drawn with. The menu item and the
  // heart button both come through here, so they send the same change.
  static_cast<void>(vorl::query::mutate(save, data::favorite_toggled(entry), app));
}

void set_series_status(const records::LibraryEntry& entry, records::LibraryStatus status,
                       const data::WriteMutation<data::LibraryEntryChange>& save, fw::App& app) {
  static_cast<void>(vorl::query::mutate(save, data::status_set(entry, status), app));
}

// The five statuses as checkbox items, each in its status colour, with a tick on the one the entry
// has now. The item ids join the prefix, a dash and the stored form of the status, so menus with
// different prefixes don't share ids.
vorl::components::MenuGroup status_items(std::string_view prefix, const SharedEntry& entry,
                                         const data::LibraryActions& actions) {
  using namespace vorl::components;
  MenuGroup items;
  items.reserve(5);
  for (const auto status : {records::LibraryStatus::Reading, records::LibraryStatus::Planned,
                            records::LibraryStatus::Completed, records::LibraryStatus::OnHold,
                            records::LibraryStatus::Dropped}) {
    MenuItem item =
        menu_checkbox_item(std::string(records::status_label(status)), entry->status == status,
                        std::string(prefix) + "-" + std::string(records::stored_text(status)));
    item.color = widgets::library_status_role(status);
    // Holding the shared entry keeps it alive for as long as the item exists, at the cost of one
    // pointer per item instead of a copy of the entry.
    item.on_select = [save = actions.save, entry, status](const std::string&, fw::Window&,
                                                          fw::App& app) {
      set_series_status(*entry, status, save, app);
    };
    items.push_back(std::move(item));
  }
  return items;
}

// Asks first and removes after the answer. It returns as soon as the question is up, so the caller
// can't take its return as a sign that the series is gone.
void remove_series_with_confirm(const data::LibraryActions& actions, const records::Manga& manga,
                                fw::App& app) {
  vorl::components::ConfirmOptions options;
  options.title = fmt::format("Remove {} from the library?", manga.title);
  options.description = "Its reading progress and history stay.";
  options.confirm_label = "Remove from library";
  options.cancel_label = "Cancel";
  options.colour = ColorRole::Error;
  // The callback runs after this function has returned, when the manga reference may no longer be
  // valid; hence the copies of the hook, the key and the title.
  vorl::components::confirm_then(
      std::move(options),
      [remove = actions.remove, key = records::series_ref(manga), title = manga.title](fw::App& a) {
        write_then_toast(remove, key, "Removed from the library", title, "i-lucide-trash-2", a);
      },
      app);
}

}  // namespace

// The library menu's items over one entry; the library page's cards and rows use them too. A
// page of thousands of cards builds one for each, so the items share the entry and are moved,
// never copied, into their groups.
std::vector<vorl::components::MenuGroup> library_entry_menu(std::string_view prefix,
                                                            SharedEntry entry,
                                                            const data::LibraryActions& actions) {
  using namespace vorl::components;
  // Every item id starts with the prefix: "series-library" gives "series-library-favorite",
  // "series-library-pin" and so on.
  const std::string p(prefix);
  MenuItem favorite =
      menu_item(entry->favorite ? "Remove from favorites" : "Add to favorites", p + "-favorite");
  favorite.icon = entry->favorite ? "i-lucide-heart-off" : "i-lucide-heart";
  // The label and icon above are fixed when the menu is built, and the handler toggles that same
  // entry, so the action matches the words the user saw.
  favorite.on_select = [save = actions.save, entry](const std::string&, fw::Window&, fw::App& app) {
    toggle_series_favorite(*entry, save, app);
  };
  MenuItem pin = menu_item(entry->pinned ? "Unpin" : "Pin to top", p + "-pin");
  pin.icon = entry->pinned ? "i-lucide-pin-off" : "i-lucide-pin";
  pin.on_select = [save = actions.save, entry](const std::string&, fw::Window&, fw::App& app) {
    static_cast<void>(vorl::query::mutate(save, data::pin_toggled(*entry), app));
  };
  MenuItem status = menu_item("Status", p + "-status");
  status.icon = "i-lucide-list-checks";
  // A submenu is a list of groups too; the statuses form its single group.
  status.children.push_back(status_items(prefix, entry, actions));
  MenuGroup middle;
  middle.push_back(std::move(status));
  // The move hook is optional. Where it was not set the item is missing, and the middle group
  // holds the status submenu alone.
  if (actions.move) {
    MenuItem move_item = menu_item("Move to another source\u2026", p + "-move");
    move_item.icon = "i-lucide-arrow-right-left";
    move_item.on_select = [move = actions.move, entry](const std::string&, fw::Window&,
                                                       fw::App& app) { move(entry->manga, app); };
    middle.push_back(std::move(move_item));
  }
  MenuItem remove = menu_item("Remove from library", p + "-remove");
  remove.icon = "i-lucide-trash-2";
  remove.color = ColorRole::Error;
  // Takes a copy of all the actions because the confirmation needs the remove hook after this menu
  // has closed.
  remove.on_select = [actions, entry](const std::string&, fw::Window&, fw::App& app) {
    remove_series_with_confirm(actions, entry->manga, app);
  };
  // The order of the groups is the order in the menu: favorite and pin, then status and move, and
  // removal by itself at the end, apart from the everyday items.
  std::vector<MenuGroup> groups(3);
  groups[0].reserve(2);
  groups[0].push_back(std::move(favorite));
  groups[0].push_back(std::move(pin));
  groups[1] = std::move(middle);
  groups[2].push_back(std::move(remove));
  return groups;
}

namespace {

// Returns either a single "Add to library" button, for a series without an entry, or one box
// holding the status menu, the favorite button and the shelves menu. actions_row places whatever
// comes back without knowing which case it is.
std::vector<fw::AnyElement> library_controls(const SeriesHero& hero, const records::Series& series,
                                             const records::SeriesState& state, fw::Window& window,
                                             fw::App& app) {
  const auto& manga = series.manifest.manga;
  std::vector<fw::AnyElement> controls;
  if (!state.entry) {
    Button add = vorl::components::new_button("series-add", "Add to library");
    add.size = vorl::components::ButtonSize::Lg;
    add = take(std::move(add)
                   .with_icon("i-lucide-library-big")
                   .with_variant(ColorVariant::Outline)
                   .with_color(ColorRole::Neutral));
    // The entry is made at the click and not at the draw, so its time is that of adding the
    // series, even if the page had been open for an hour.
    add = vorl::components::button_on_click(
        std::move(add),
        [save = hero.actions.save, manga](const fw::ClickEvent&, fw::Window&, fw::App& a) {
          write_then_toast(save, data::added_entry(manga, hero_unix_now(a)), "Added to the library",
                           manga.title, "i-lucide-library-big", a);
        });
    controls.push_back(std::move(add).render(window, app));
    return controls;
  }
  // From here on the entry exists; the early return above is what makes this dereference valid.
  const auto& entry = *state.entry;
  const std::string label(records::status_label(entry.status));
  Button trigger = vorl::components::new_button("series-library-trigger", label);
  trigger.accessible_label = fmt::format("In the library: {}", label);
  trigger.size = vorl::components::ButtonSize::Lg;
  trigger = take(std::move(trigger)
                     .with_leading_icon("i-lucide-library-big")
                     .with_trailing_icon("i-lucide-chevron-down")
                     .with_variant(ColorVariant::Soft)
                     .with_color(widgets::library_status_role(entry.status)));
  auto content = vorl::components::new_menu_props_with_static_id("series-library-content");
  content.min_width = 208;
  // The menu's handlers need an entry that outlives this render, so the state's entry is copied
  // once into a shared object that all the items point to.
  content.groups = library_entry_menu(
      "series-library", std::make_shared<const records::LibraryEntry>(entry), hero.actions);
  vorl::components::DropdownMenu menu(fw::ElementId("series-library"),
                                      std::move(trigger).render(window, app), std::move(content));
  menu.side_offset = 8;
  // The three controls of a series in the library stay together when the row wraps.
  auto library = fw::div().id("series-library-controls").flex().flex_wrap().gap(rems(0.5f));
  library.child(std::move(menu).render(window, app));

  Button favorite = vorl::components::new_button("series-favorite-button", "");
  favorite.size = vorl::components::ButtonSize::Lg;
  favorite = take(std::move(favorite)
                      .with_icon("i-lucide-heart")
                      .with_tooltip(entry.favorite ? "Remove from favorites" : "Add to favorites")
                      .with_variant(entry.favorite ? ColorVariant::Soft : ColorVariant::Outline)
                      .with_color(entry.favorite ? ColorRole::Error : ColorRole::Neutral));
  // Captures a copy of the entry, since the reference points into a state that a later update may
  // replace before the click.
  favorite = vorl::components::button_on_click(
      std::move(favorite),
      [save = hero.actions.save, entry](const fw::ClickEvent&, fw::Window&, fw::App& a) {
        toggle_series_favorite(entry, save, a);
      });
  library.child(std::move(favorite).render(window, app));

  // The shelves: while their query has no data the control works on no shelves.
  records::Shelves no_shelves;
  // This local has to stay in scope to the end of the function: the reference below points into
  // the data it holds.
  auto stored = hero.shelves ? hero.shelves->data(app) : nullptr;
  // Both branches are named objects, so the reference binds to one of them directly. A temporary
  // empty value in the second branch would make the expression produce a copy of the shelves.
  const records::Shelves& shelves = stored ? *stored : no_shelves;
  const records::SeriesRef key{records::SourceId{hero.source}, records::MangaId{hero.manga}};
  std::size_t on = 0;
  // Counts the shelves that hold this series for the text of the trigger: on two shelves out of
  // five, 2 is passed on. Without data the loop has nothing to visit and the count stays 0.
  for (const auto& shelf : shelves.shelves) {
    if (data::shelf_contains(shelves, shelf.id, key)) ++on;
  }
  Button trigger_button =
      vorl::components::new_button("series-shelves-trigger", shelves_trigger_text(on));
  trigger_button.accessible_label = "Shelves";
  trigger_button.size = vorl::components::ButtonSize::Lg;
  trigger_button = take(std::move(trigger_button)
                            .with_leading_icon("i-lucide-bookmark-plus")
                            .with_trailing_icon("i-lucide-chevron-down")
                            .with_variant(ColorVariant::Outline)
                            .with_color(ColorRole::Neutral));
  // The menu's items are built with the shelf dialog, so without a dialog the control is left out
  // and the button made above is not drawn.
  if (hero.shelf_dialog) {
    library.child(widgets::shelf_menu(
        "series-shelves", std::move(trigger_button).render(window, app),
        widgets::shelf_check_items("series", shelves, data::SeriesList{key},
                                   widgets::shelf_change_hook(hero.shelf_change),
                                   *hero.shelf_dialog)));
  }
  controls.push_back(fw::AnyElement(std::move(library)));
  return controls;
}

// Titles of the failure toasts, each shared by two different failures; the description under the
// title tells which one happened.
constexpr std::string_view kFolderFailure = "Couldn't show the folder";
constexpr std::string_view kSourceFailure = "Couldn't open the source page";

// Shows a local series in the file manager. The address has to turn into a path first; if it
// doesn't, or if the file manager can't be asked, the reason is logged and shown, so a click
// doesn't end in silence.
void reveal_local_series(const url::Url& address, fw::App& app) {
  auto path = url::path_from_file_url(address);
  if (!path) {
    fw::log::warn(kHeroLog, "not showing a series folder that is not a file address url={}",
                  address.href());
    widgets::show_write_failure(kFolderFailure,
                                fmt::format("{} is not a file address.", address.href()), app);
    return;
  }
  // The file manager is asked even for a path that is gone; the desktop refuses one.
  if (!fw::reveal_path(*path, app)) {
    fw::log::warn(kHeroLog, "could not show the series folder path={}", *path);
    widgets::show_write_failure(kFolderFailure,
                                fmt::format("The file manager did not open {}.", *path), app);
  }
}

// One button serves both kinds of series: a local one goes to the file manager, any other to the
// browser. The flag comes from the caller, which has already used it to pick the button's text and
// icon.
void open_source_link(const records::Manga& manga, bool local, fw::App& app) {
  const url::Url& address = manga.attribution.original_url;
  if (local) {
    reveal_local_series(address, app);
    return;
  }
  const std::string_view scheme = address.scheme();
  // Just http and https addresses are passed on to the system. Any other scheme, such as file,
  // stops here with a message, because opening it could start some program other than a browser.
  if (scheme != "http" && scheme != "https") {
    fw::log::warn(kHeroLog, "not opening a source address that is not a web address url={}",
                  address.href());
    widgets::show_write_failure(kSourceFailure,
                                fmt::format("{} is not a web address.", address.href()), app);
    return;
  }
  // A false result means the address could not be handed over, so the user gets a message naming
  // the address instead of a button that seems dead.
  if (!vorl::router::open_external_url(address.href(), app)) {
    fw::log::warn(kHeroLog, "could not open the source address url={}", address.href());
    widgets::show_write_failure(kSourceFailure,
                                fmt::format("The browser did not open {}.", address.href()), app);
  }
}

fw::AnyElement actions_row(const SeriesHero& hero, const records::Series& series,
                           const records::SeriesState& state, fw::Window& window, fw::App& app) {
  const auto& chapters = series.manifest.chapters;
  const auto& manga = series.manifest.manga;
  // Decides which reading buttons apply and gives them as indexes into this chapter list, so the
  // list must be the same one that is indexed below.
  const ReadingButtons buttons = reading_buttons(chapters, state);
  auto row = fw::div().id("series-actions").flex().flex_wrap().gap(rems(0.5f));
  // The shared look of the start and continue buttons. It captures by reference and must not be
  // kept beyond this function; the link it builds holds a finished route.
  auto reading = [&](fw::ElementId id, std::string label, std::size_t chapter,
                     std::optional<std::uint32_t> page) {
    Button button = vorl::components::new_button(std::move(id), std::move(label));
    button.size = vorl::components::ButtonSize::Lg;
    return std::move(button)
        .with_icon("i-lucide-book-open")
        .with_variant(ColorVariant::Solid)
        .with_color(ColorRole::Primary)
        .with_link(reader_route_path(hero.source, hero.manga, chapters[chapter].id.text, page));
  };
  // Start and continue exclude each other, and start wins if both are set. Starting links to page
  // 1.
  if (buttons.start) {
    row = take(std::move(row).child(
        reading("series-start", "Start reading", *buttons.start, 1u).render(window, app)));
  } else if (buttons.resume) {
    const std::string label = data::format_chapter_number(chapters[*buttons.resume]);
    // Passes no page, so the route carries the chapter alone, unlike the start and first-unread
    // links, which name page 1.
    Button resume = reading("series-continue", "Continue " + label, *buttons.resume, std::nullopt);
    // Reads the progress without a check, so reading_buttons may offer a chapter to resume only
    // when the state has progress. The stored page index counts from 0: index 4 of 20 pages is
    // read out as "page 5 of 20".
    resume.accessible_label =
        fmt::format("Continue {}, page {} of {}", label, state.progress->page_index + 1,
                    state.progress->page_count);
    row = take(std::move(row).child(std::move(resume).render(window, app)));
  }
  for (auto& control : library_controls(hero, series, state, window, app)) {
    row = take(std::move(row).child(std::move(control)));
  }
  // Independent of the pair above, so it can stand beside the continue button when an unread
  // chapter exists as well as a saved position.
  if (buttons.first_unread) {
    const std::string label = data::format_chapter_number(chapters[*buttons.first_unread]);
    Button next = vorl::components::new_button("series-next-unread", "First unread: " + label);
    next.size = vorl::components::ButtonSize::Lg;
    next = take(std::move(next)
                    .with_icon("i-lucide-skip-forward")
                    .with_variant(ColorVariant::Ghost)
                    .with_color(ColorRole::Neutral)
                    .with_link(reader_route_path(hero.source, hero.manga,
                                                 chapters[*buttons.first_unread].id.text, 1u)));
    row = take(std::move(row).child(std::move(next).render(window, app)));
  }
  if (hero.sources) row = take(std::move(row).child(fw::AnyView(*hero.sources).into_element()));
  // The source id decides this, not the address: a series of the "local" source is shown in its
  // folder, and open_source_link gets the same answer through the capture below.
  const bool local = hero.source == "local";
  Button original = vorl::components::new_button(
      "series-original",
      local ? std::string("Show in folder") : "Open on " + manga.attribution.source_name);
  original.size = vorl::components::ButtonSize::Lg;
  original = take(std::move(original)
                      .with_icon(local ? "i-lucide-folder-open" : "i-lucide-external-link")
                      .with_variant(ColorVariant::Ghost)
                      .with_color(ColorRole::Neutral));
  if (!local)
    original = take(std::move(original).with_tooltip("Open the source page in the browser"));
  // Keeps a copy of the manga, as the series may be replaced while the button is still on screen.
  original = vorl::components::button_on_click(
      std::move(original), [manga, local](const fw::ClickEvent&, fw::Window&, fw::App& a) {
        open_source_link(manga, local, a);
      });
  row = take(std::move(row).child(std::move(original).render(window, app)));
  return fw::AnyElement(std::move(row));
}

}  // namespace

fw::Entity<SeriesHero> new_series_hero(std::string source, std::string manga,
                                       std::weak_ptr<vorl::router::RouterState> router,
                                       fw::App& app) {
  // Made in this order: the move dialog first, since the sources panel and the library menu
  // open it.
  auto dialog = new_move_dialog(router, app);
  // Source and manga are copied here, since the hero takes the originals at the end. The router
  // handle was copied for the dialog above and can be moved here, at its last use.
  auto sources = new_series_sources(
      records::SourceId{source}, records::MangaId{manga},
      [dialog](const records::Manga& series, const records::Manga& target, fw::App& a) {
        // From the sources panel the target is already chosen, so the dialog opens with it; the
        // library menu below passes none.
        open_move_dialog(dialog, series, target, a);
      },
      std::move(router), app);
  // Each hook is created together with its failure toast. That is why the click handlers in the
  // sections above can drop the result of a write.
  auto actions = data::new_library_actions(
      app, widgets::write_failure_toast<data::LibraryEntryChange>("Couldn't change the series"),
      widgets::write_failure_toast<data::SeriesPayload>("Couldn't remove the series"));
  // Setting this hook is what makes library_entry_menu add its "Move to another source" item. The
  // closure shares the dialog with the sources panel, so both open the same one.
  actions.move = [dialog](const records::Manga& series, fw::App& a) {
    open_move_dialog(dialog, series, std::nullopt, a);
  };
  auto duplicates = data::observe_duplicates_query(data::duplicates_query(app), app);
  auto dismiss = data::new_dismiss_duplicates_mutation(
      app, widgets::write_failure_toast<data::SeriesList>("Couldn't save that they differ"));
  auto shelves = data::observe_shelves_query(data::shelves_query(app), app);
  auto shelf_change = data::shelf_change_mutation(
      app, widgets::write_failure_toast<data::ShelfChange>("Couldn't change the shelves"));
  auto shelf_dialog = widgets::new_shelf_dialog(app);
  // Zero by zero stands for "not measured yet", the same value a change of content puts back.
  auto size = vorl::use::Signal<HeroSize>(HeroSize{0, 0}, app);
  // The strings and handles are moved from here on, so nothing that still reads them can be placed
  // below. Designated initializers must follow the order in which the fields are declared.
  return app.new_entity<SeriesHero>(SeriesHero{
      .source = std::move(source),
      .manga = std::move(manga),
      .size = std::move(size),
      .actions = std::move(actions),
      .dismiss = std::move(dismiss),
      .duplicates = std::move(duplicates),
      .shelves = std::move(shelves),
      .shelf_change = std::move(shelf_change),
      .shelf_dialog = std::move(shelf_dialog),
      .move_dialog = std::move(dialog),
      .sources = std::move(sources),
  });
}

// Gives the hero a new series or state and works out what depends on them. Both pointers must be
// set: they are dereferenced without a check.
void update_series_head(SeriesHero& hero, fw::Context<SeriesHero>& cx, SeriesData series,
                        StateData state) {
  // Compares the pointers, not the contents. The same two objects again cost nothing and cause no
  // redraw, while an equal but newly built object counts as a change.
  if (hero.data && hero.data->first == series && hero.data->second == state) return;
  if (hero.sources) set_series(*hero.sources, series->manifest.manga, cx.app());
  const std::int64_t now = hero_unix_now(cx.app());
  // The rhythm is estimated here, once per change of data, instead of in every render; the time
  // used is stored beside it so that the text can be phrased for the same moment.
  const auto times = records::chapter_release_times(series->manifest.chapters);
  std::vector<records::ChapterTime> found(state->found.begin(), state->found.end());
  hero.rhythm =
      SeriesHero::KeptRhythm{records::estimate_rhythm(hero.source, times, found, now), now};
  // Comes after all the reads above, because the move leaves both parameters empty.
  hero.data = std::make_pair(std::move(series), std::move(state));
  ++hero.updates;
  // A new title, synopsis or set of bookmarks can change the height, so the old size is dropped
  // until the next layout reports one.
  hero.size.set({0, 0}, cx.app());
  cx.notify();
}

// True for a touch layout at least 768 px wide and more than 1.2 times as wide as it is high. 900
// by 700 qualifies, as 900 is above 840; 800 by 700 does not.
bool is_landscape_wide(fw::Window& window, fw::App& app) {
  if (!vorl::components::touch_layout(app)) return false;
  const fw::Size size = window.viewport_size();
  // Recorded as a width band, so that crossing 768 px or 1.2 × the height draws again.
  const float wide_from = std::nextafter(size.height * 1.2f, std::numeric_limits<float>::max());
  std::array<float, 2> edges{768.0f, wide_from};
  // Keeps the edges in rising order. A height of 600 puts the ratio edge near 720, below 768, and
  // they swap; a height of 800 puts it near 960 and they stay.
  if (edges[1] < edges[0]) std::swap(edges[0], edges[1]);
  // Called for what it records, not for its answer, which is worked out from the size below.
  static_cast<void>(window.query_width_band(edges));
  return size.width >= 768 && size.width > size.height * 1.2f;
}

// The narrowest width class is compact at once. Wider windows are compact only as wide touch
// screens in landscape, where height is the scarce side.
bool hero_compact(fw::Window& window, fw::App& app) {
  if (vorl::components::viewport_width_class(window, app) == 0) return true;
  return is_landscape_wide(window, app);
}

// A quarter of the cover's width, held between 14 and 32: the compact cover of 112 px gets 28,
// while the wide one of 190 px would get 47.5 and stops at 32.
float cover_placeholder_icon_size(float width) { return std::clamp(width / 4, 14.0f, 32.0f); }

// A cover in a box of fixed 2:3 shape: 112 px wide is 168 high, 190 wide is 285. The box has its
// size before any image is there, so the text beside it does not shift when the cover turns up.
fw::AnyElement cover_image(const std::optional<url::Url>& cover, float width, fw::Window& window,
                           fw::App& app, float radius) {
  const auto& theme = vorl::theme::current_resolved_theme(app);
  auto box = fw::div()
                 .id("series-cover")
                 .w(px(width))
                 .h(px(width * 1.5f))
                 .flex_none()
                 .rounded(radius)
                 .overflow_hidden()
                 .bg(theme.surface_subtle)
                 .flex()
                 .items_center()
                 .justify_center();
  std::optional<std::filesystem::path> file;
  // No file means there is no cover address or no local file for it at the moment; both cases show
  // the book icon in the same box.
  if (cover) file = services::cover_path(*cover, app);
  if (file) {
    box = take(std::move(box).child(widgets::sized_image_element(
        vorl::components::FilePath{*file},
        {.width = width, .height = width * 1.5f, .fill_parent = true})));
  } else {
    box = take(std::move(box).child(vorl::components::Icon("i-lucide-book-image")
                                        .size(cover_placeholder_icon_size(width))
                                        .color(theme.text_muted)
                                        .render(window, app)));
  }
  return fw::AnyElement(std::move(box));
}

// The cover once more, as the picture behind the whole head. Without a file it returns nothing,
// and the head keeps its plain surface colour with no placeholder.
std::optional<fw::AnyElement> cover_backdrop(const std::optional<url::Url>& cover, fw::App& app) {
  if (!cover) return std::nullopt;
  auto file = services::cover_path(*cover, app);
  if (!file) return std::nullopt;
  // The width and height of zero go with fill_parent: the extent comes from the box around it,
  // which render_series_hero pins to all four edges of the head.
  return widgets::sized_image_element(
      vorl::components::FilePath{*file},
      {.width = 0, .height = 0, .fill_parent = true, .fit = fw::ObjectFit::Cover});
}

namespace {

// The head's element: backdrop, gradient and content, then the offline notice when the series
// is the copy as last saved. Writes nothing; the click handlers do.
fw::Div render_series_hero(SeriesHero& hero, const fw::WeakEntity<SeriesHero>& weak,
                           const records::Series& series, const records::SeriesState& state,
                           bool compact, fw::Window& window, fw::App& app) {
  const auto& theme = vorl::theme::current_resolved_theme(app);
  const auto& manga = series.manifest.manga;

  // The parts below the title, in display order. They are gathered first because the two layouts
  // put the same parts in different places.
  std::vector<fw::AnyElement> column;
  column.push_back(progress_bar(series, state, compact, app));
  if (auto synopsis = synopsis_section(hero, weak, manga, compact, window, app)) {
    column.push_back(std::move(*synopsis));
  }
  if (auto marks = bookmarks_section(hero, series, state, window, app)) {
    column.push_back(std::move(*marks));
  }
  column.push_back(actions_row(hero, series, state, window, app));

  // The look-alikes go through the memo stored in the hero, which is why the hero is taken as
  // non-const here while the sections get it as const.
  fw::AnyElement head =
      title_block(hero, series, state, also_in_library_entries(hero, app), compact, window, app);
  fw::Div content = fw::div().relative().flex().gap(px(compact ? 16 : 24)).p(px(compact ? 16 : 32));
  if (compact) {
    // Compact: cover and title share a row, and the other parts follow beneath it across the full
    // width. In the wide form they stand in the right column, next to the cover.
    content = take(std::move(content).flex_col().child(
        fw::AnyElement(fw::div()
                           .flex()
                           .gap(px(16))
                           .items_start()
                           .child(cover_image(manga.cover, 112, window, app))
                           .child(std::move(head)))));
    for (auto& part : column) content = take(std::move(content).child(std::move(part)));
  } else {
    // Takes the width the cover leaves over; the zero minimum lets long texts wrap or be cut
    // instead of widening the column.
    auto right =
        fw::div().flex().flex_col().gap(px(16)).flex_1().min_w(px(0)).child(std::move(head));
    for (auto& part : column) right = take(std::move(right).child(std::move(part)));
    content = take(std::move(content)
                       .child(cover_image(manga.cover, 190, window, app))
                       .child(fw::AnyElement(std::move(right))));
  }

  // Positioned, so that the backdrop and gradient are placed against this box, and clipped, so
  // that the scaled cover stays inside it.
  auto block = fw::div().id("series-hero").relative().w_full().overflow_hidden().bg(theme.surface);
  if (auto backdrop = cover_backdrop(manga.cover, app)) {
    block = take(std::move(block).child(fw::AnyElement(
        fw::div().absolute().inset(px(0)).opacity(0.35f).child(std::move(*backdrop)))));
  }
  // Added after the backdrop and before the content, so it dims the picture but not the text. It
  // runs from the surface colour at 55 percent to the full colour, which hides the picture
  // completely at its far end.
  block = take(std::move(block).child(fw::AnyElement(fw::div().absolute().inset(px(0)).bg(fw::Fill(
      fw::LinearGradient{180, {hero_faded(theme.surface, 0.55f), 0}, {theme.surface, 1}})))));
  block = take(std::move(block).child(fw::AnyElement(std::move(content))));
  // Set when the series is the saved copy and not a fresh one. The notice then picks its wording
  // by what is at fault, the connection or the source.
  if (series.offline_reason) {
    const auto connectivity = start::create_connectivity_signal(app).get(app);
    const bool stack = start::app_services(app).network.has_value();
    // The general offline text is used when connectivity is known to be down or the app has no
    // network service at all. Otherwise the connection seems fine, so the source is named and the
    // recorded reason quoted.
    vorl::components::Alert alert =
        (connectivity == sources::ConnectivityState::Offline || !stack)
            ? vorl::components::Alert("series-offline", "Offline: showing downloaded chapters")
                  .with_icon("i-lucide-wifi-off")
                  .with_description(
                      "This is the series as last saved. Downloaded chapters "
                      "open; the others need the connection.")
            : vorl::components::Alert("series-offline", fmt::format("{} isn't responding",
                                                                    manga.attribution.source_name))
                  .with_icon("i-lucide-cloud-alert")
                  .with_description(fmt::format(
                      "Showing the series as last saved; downloaded chapters open. ({})",
                      *series.offline_reason));
    block = take(std::move(block).child(
        fw::AnyElement(fw::div()
                           .relative()
                           .px_(px(compact ? 16 : 32))
                           .pb(px(16))
                           .child(std::move(alert)
                                      .with_color(ColorRole::Warning)
                                      .with_variant(vorl::components::AlertVariant::Soft)
                                      .render(window, app)))));
  }
  return block;
}

}  // namespace

// Draws the head from the last data given to it. The two dialogs are added as children of the
// head, so they are part of what is drawn whenever the head is.
fw::AnyElement SeriesHero::render(fw::Window& window, fw::Context<SeriesHero>& cx) {
  fw::App& app = cx.app();
  // Before the first update_series_head there is nothing to show, and the early return also leaves
  // the dialogs and the size handler out.
  if (!data) return fw::AnyElement(fw::div());
  fw::Div block = render_series_hero(*this, cx.weak_entity(), *data->first, *data->second,
                                     hero_compact(window, app), window, app);
  if (shelf_dialog) block = take(std::move(block).child(fw::AnyView(*shelf_dialog).into_element()));
  if (move_dialog) block = take(std::move(block).child(fw::AnyView(*move_dialog).into_element()));
  // A local copy of the signal handle for the closure below; capturing the member through this
  // would tie the handler to the hero's address.
  auto size = this->size;
  // Reports the laid-out width and height through the signal, which replaces the zero size set by
  // an update or a synopsis toggle.
  block =
      take(std::move(block).on_bounds([size](const fw::Bounds& bounds, fw::Window&, fw::App& a) {
        size.set({bounds.size.width, bounds.size.height}, a);
      }));
  return fw::AnyElement(std::move(block));
}

}  // namespace velpra::ui::pages::series
