/*
 * Draws the updates page as a run of parts: headings, rows of new chapters, rows of release
 * rhythms, a button for more stalled series, or an empty state. The parts come from updates_parts,
 * which caches them over the two fetched lists, the stalled switch and the current time; counting
 * and drawing both go through it, so an index means the same part in both. Row parts hold
 * positions in the lists, not copies, and are resolved when drawn. Clicks go back to the page
 * through weak handles, to start a write or flip the switch, while downloads and the chapter check
 * go to their services.
 */
#include "app/pages/updates/updates.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "app/pages/history/list_page.h"
#include "app/pages/updates/updates_page.h"
#include "app/rhythm/rhythm_text.h"
#include "app/routes/route_query.h"
#include "app/services/download_queue.h"
#include "app/start/services.h"
#include "app/updates/update_checker.h"
#include "framework/accessibility/accessibility.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/data_display/badge.h"
#include "ui-library/components/feedback/empty_state.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/layout/breakpoints.h"
#include "ui-library/query/client.h"
#include "ui-library/query/entry.h"
#include "ui-library/theme/design.h"
#include "ui-library/use/relative_time.h"

namespace velpra::ui::pages::updates {

namespace {

namespace vc = vorl::components;
using fw::px;
using vorl::theme::ColorRole;

// Which kind of part an entry is, for the space between neighbouring blocks.
int part_kind(const UpdatesPart& part) { return static_cast<int>(part.index()); }

// Draws one series' group of new chapters. The group holds positions in the list and must not be
// empty: its first position gives the title, cover and time found, while the first in chapter
// order gives the chapter that Read opens. A group whose chapters 5, 6 and 7 are new thus starts
// reading at 5.
fw::AnyElement render_update_row(const UpdatesList& list, const SeriesGroup& group,
                                 fw::Window& window, fw::Context<Updates>& cx) {
  fw::App& app = cx.app();
  const auto& theme = vorl::theme::current_resolved_theme(app);
  // This list position also goes into the element ids and menu item ids of the row, which keeps
  // them distinct between rows as long as no position is in two groups.
  const std::size_t i = group.front();
  const auto& newest = list[i];
  const auto& manga = newest.manga;
  const auto ordered = order_group_chapters(list, group);
  const auto& lowest = list[ordered.front()];
  const records::SeriesRef series{manga.attribution.source, manga.id};
  const auto series_route = series_route_path(series.first.text, series.second.text);
  // One unseen chapter is enough to mark the whole group as new.
  const bool unseen = std::ranges::any_of(group, [&](std::size_t p) { return !list[p].seen; });

  // The zero minimum width lets the title shrink below the width of its text, so a long one is cut
  // off and leaves room for the badge.
  auto title = fw::div().flex().flex_row().items_center().gap(px(6)).min_w(px(0));
  title.child(fw::AnyElement(fw::div()
                                 .truncate()
                                 .min_w(px(0))
                                 .font_weight(500)
                                 .text_color(theme.text_strong)
                                 .child(fw::text(manga.title))));
  if (unseen) {
    title.child(vc::Badge{}
                    .with_label("New")
                    .with_size(0)
                    .with_variant(vorl::theme::ColorVariant::Soft)
                    .render(window, app));
  }
  auto info = fw::div().flex().flex_col().flex_1().min_w(px(0)).gap(px(2));
  info.child(fw::AnyElement(std::move(title)));
  info.child(fw::AnyElement(fw::div()
                                .truncate()
                                .text_size(px(13))
                                .text_color(theme.text_muted)
                                .child(fw::text(group_chapter_label(list, group)))));
  // The time shown is the age in seconds, now minus the moment the first entry was found, turned
  // into words.
  info.child(fw::AnyElement(
      fw::div()
          .flex()
          .flex_row()
          .items_center()
          .gap(px(6))
          .text_size(px(12))
          .text_color(theme.text_muted)
          .child(vc::Badge{}
                     .with_label(manga.attribution.source_name)
                     .with_size(0)
                     .with_color(ColorRole::Neutral)
                     .with_variant(vorl::theme::ColorVariant::Subtle)
                     .render(window, app))
          .child(fw::text(
              vorl::use::format_relative_time(page_now_unix(app) - newest.found_at).str()))));

  auto content = fw::div().flex().flex_row().items_center().gap(px(12)).min_w(px(0));
  content.child(cover_thumbnail(manga, 44, window, app));
  content.child(fw::AnyElement(std::move(info)));

  auto read = vc::new_button(fw::ElementId("updates-read", static_cast<std::int64_t>(i)), "Read")
                  .with_icon("i-lucide-play")
                  .with_variant(vorl::theme::ColorVariant::Soft)
                  .with_link(reader_route_path(series.first.text, series.second.text,
                                               lowest.chapter_id.text, std::nullopt));
  // The visible label is the same on every row, so the accessible one adds the series and the
  // chapter to tell the buttons apart.
  read.accessible_label = fmt::format("Read {} chapter {}", manga.title, lowest.number);

  // The keys are copied into the menu handler as plain ids. The click can come after the list has
  // been replaced, when positions in the group might point at other entries.
  const auto keys = update_download_keys(list, group);
  auto weak = cx.weak_entity();
  // Two groups, so that Dismiss stands apart from the items that download or open something.
  std::vector<vc::MenuGroup> groups(2);
  groups[0].push_back(row_menu_item(
      group.size() == 1 ? std::string("Download")
                        : fmt::format("Download {} chapters", group.size()),
      "i-lucide-download", fmt::format("updates-download-{}", i),
      [keys](fw::Window&, fw::App& a) { services::download_update_chapters(a, keys); }));
  auto open_series = vc::menu_item("Open series", fmt::format("updates-series-{}", i));
  open_series.icon = "i-lucide-book-open-text";
  open_series.to = series_route;
  groups[0].push_back(std::move(open_series));
  // Clears by series and not by the chapters in the group. The page is held weakly, so an open
  // menu does not keep it alive, and the result of the update is dropped because there is nothing
  // to do once the page is gone.
  groups[1].push_back(
      row_menu_item("Dismiss", "i-lucide-x", fmt::format("updates-dismiss-{}", i),
                    [weak, series](fw::Window&, fw::App& a) {
                      static_cast<void>(weak.update(a, [&](Updates& u, fw::Context<Updates>& c) {
                        start_write(u.clear_mutation, data::SomeSeries(series), c.app());
                      }));
                    }));

  auto row = list_row("updates", i);
  // Only the cover and the texts are inside the link to the series; the Read button and the menu
  // are its neighbours in the row, each with its own action.
  row.child(row_link(fw::ElementId("updates-row", static_cast<std::int64_t>(i)),
                     fw::AnyElement(std::move(content)), manga.title, series_route, window, app));
  row.child(std::move(read).render(window, app));
  row.child(row_actions_menu("updates", i, manga.title, 220, std::move(groups), window, app));
  return fw::AnyElement(std::move(row));
}

// Draws one series' release rhythm as a single link to the series. The position r has to be valid
// in the given list, as it is used without a check.
fw::AnyElement render_rhythm_row(const records::Rhythms& rhythms, std::size_t r, fw::Window& window,
                                 fw::App& app) {
  const auto& theme = vorl::theme::current_resolved_theme(app);
  const auto& entry = rhythms.series[r];
  const auto& rhythm = entry.rhythm;
  // Computed once and used three times: as the visible line, as the line's accessible name and in
  // the link's label, so that they cannot differ.
  const auto text = rhythm::describe_release_rhythm(rhythm, page_now_unix(app));
  // Stalled is tested first, so a stalled series shows the hourglass even when its cadence is
  // irregular.
  const char* icon = rhythm.stalled ? "i-lucide-hourglass"
                     : rhythm.cadence.kind == records::Cadence::Kind::Irregular
                         ? "i-lucide-calendar-range"
                         : "i-lucide-calendar-clock";
  // The visible line may be cut off in a narrow column; the accessible name carries the full
  // sentence.
  fw::accessibility::Properties line_label;
  line_label.name = text;
  auto line = fw::div()
                  .id(fw::ElementId("updates-rhythm-line", static_cast<std::int64_t>(r)))
                  .flex()
                  .flex_row()
                  .items_center()
                  .gap(px(4))
                  .min_w(px(0))
                  .text_size(px(12))
                  .text_color(theme.text_muted)
                  .child(vc::Icon(icon).size(14).color(theme.text_muted).render(window, app))
                  .child(fw::AnyElement(fw::div().truncate().min_w(px(0)).child(fw::text(text))))
                  .accessibility(line_label);
  auto info = fw::div().flex().flex_col().flex_1().min_w(px(0)).gap(px(2));
  info.child(fw::AnyElement(fw::div()
                                .truncate()
                                .min_w(px(0))
                                .font_weight(500)
                                .text_color(theme.text_strong)
                                .child(fw::text(entry.manga.title))));
  info.child(fw::AnyElement(std::move(line)));
  auto content =
      fw::div().flex().flex_row().items_center().gap(px(12)).p(px(8)).rounded(8).min_w(px(0));
  content.child(cover_thumbnail(entry.manga, 32, window, app));
  content.child(fw::AnyElement(std::move(info)));
  return row_link(
      fw::ElementId("updates-rhythm", static_cast<std::int64_t>(r)),
      fw::AnyElement(std::move(content)), fmt::format("{}: {}", entry.manga.title, text),
      series_route_path(entry.manga.attribution.source.text, entry.manga.id.text), window, app);
}

// Serves both for a list that has not arrived yet and for one without entries; the loading flag
// tells them apart.
fw::AnyElement updates_empty(bool loading, fw::Window& window, fw::App& app) {
  auto empty = vc::new_empty_state("No new chapters");
  empty.id = fw::ElementId("updates-empty");
  empty.icon = "i-lucide-bell";
  auto library = vc::new_button(fw::ElementId("updates-library"), "Library")
                     .with_icon("i-lucide-library")
                     .with_link(vorl::router::Location{"/library", "", ""});
  return padded_part(
      std::move(empty)
          .with_description("New chapters of the series in your library show up here. Velpra "
                            "looks for them every few hours, and whenever you open a series.")
          .with_loading(loading)
          .with_action(std::move(library))
          .render(window, app));
}

// The count comes from the part and appears in both labels. The click only flips the page's
// switch; the extra rows appear because the parts are then worked out again.
fw::AnyElement more_stalled(std::size_t count, fw::Window& window, fw::Context<Updates>& cx) {
  auto weak = cx.weak_entity();
  auto button = vc::button_on_click(
      vc::new_button(fw::ElementId("updates-more-stalled"), fmt::format("Show {} more", count))
          .with_icon("i-lucide-chevron-down")
          .with_color(ColorRole::Neutral)
          .with_variant(vorl::theme::ColorVariant::Ghost),
      [weak](const fw::ClickEvent&, fw::Window&, fw::App& a) {
        static_cast<void>(
            weak.update(a, [](Updates& u, fw::Context<Updates>& c) { show_more_stalled(u, c); }));
      });
  // Says what there is more of, which the visible label leaves to its place on the page.
  button.accessible_label = fmt::format("Show {} more stalled series", count);
  return padded_part(
      fw::AnyElement(fw::div().pt(px(4)).child(std::move(button).render(window, cx.app()))));
}

// Builds the bar with, from left to right on its right side, the time of the last check, the check
// button and the clear button. On a narrow window the time is left out and the idle buttons shrink
// to their icons, so both carry an accessible label at every width.
fw::AnyElement updates_navbar(Updates& page, fw::Window& window, fw::Context<Updates>& cx) {
  fw::App& app = cx.app();
  const bool wide = vc::viewport_width_class(window, app) != 0;
  const auto list = page.updates_list(app);
  auto bar = list_navbar("updates", "Updates", window, app);
  auto weak = cx.weak_entity();
  auto clear = vc::button_on_click(
      vc::new_button(fw::ElementId("updates-clear"), wide ? "Clear all" : "")
          .with_icon("i-lucide-check-check")
          .with_color(ColorRole::Neutral)
          .with_variant(vorl::theme::ColorVariant::Ghost)
          .with_disabled(!list || list->empty()),
      [weak](const fw::ClickEvent&, fw::Window&, fw::App& a) {
        static_cast<void>(weak.update(a, [](Updates& u, fw::Context<Updates>& c) {
          // A SomeSeries without a series covers all of them, where a row's Dismiss passes just
          // its own.
          start_write(u.clear_mutation, data::SomeSeries(), c.app());
        }));
      });
  clear.accessible_label = "Clear all";

  // The chapter check: its last time, and its button with the progress while it runs.
  const ui::updates::CheckStatus status = ui::updates::update_checker_state(app).get(app);
  const bool checking = status.state == 1;
  if (wide && status.last_checked) {
    bar.right.push_back(fw::AnyElement(
        fw::div()
            .id("updates-checked")
            .text_size(px(12))
            .text_color(vorl::theme::current_resolved_theme(app).text_muted)
            .child(fw::AnyElement(fw::text(fmt::format(
                "Checked {}",
                vorl::use::format_relative_time(page_now_unix(app) - *status.last_checked)
                    .str()))))));
  }
  // Without a network side the check has nothing to ask, so its button is disabled; the rest of
  // the bar works on.
  const bool online = start::app_services(app).network.has_value();
  // Progress is shown at every width, for example "Checking 3/12", while the idle label gives way
  // to the icon on a narrow window.
  std::string label = checking ? fmt::format("Checking {}/{}", status.done, status.total)
                               : (wide ? std::string("Check now") : std::string());
  auto check = vc::button_on_click(
      vc::new_button(fw::ElementId("updates-check"), std::move(label))
          .with_icon("i-lucide-refresh-cw")
          .with_color(ColorRole::Neutral)
          .with_variant(vorl::theme::ColorVariant::Ghost)
          .with_loading(checking)
          .with_disabled(checking || !online),
      [](const fw::ClickEvent&, fw::Window&, fw::App& a) { ui::updates::check_now(a); });
  check.accessible_label = "Check for new chapters";
  bar.right.push_back(std::move(check).render(window, app));
  bar.right.push_back(std::move(clear).render(window, app));
  return std::move(bar).render(window, app);
}

}  // namespace

// Gives one key of source, series and chapter id for each position, in the chapter order that the
// Read button also uses, so the download request starts with the chapter Read would open.
std::vector<services::ChapterKey> update_download_keys(const UpdatesList& updates,
                                                       const SeriesGroup& group) {
  std::vector<services::ChapterKey> keys;
  for (std::size_t p : order_group_chapters(updates, group)) {
    const auto& u = updates[p];
    keys.push_back({u.manga.attribution.source.text, u.manga.id.text, u.chapter_id.text});
  }
  return keys;
}

// Null until the first data has arrived. Callers take that as loading, which is different from an
// empty list.
std::shared_ptr<const UpdatesList> Updates::updates_list(fw::App& app) const {
  return updates->data(app);
}

std::shared_ptr<const records::Rhythms> Updates::rhythms_list(fw::App& app) const {
  return rhythms->data(app);
}

// All four inputs go to the cache together, so the parts follow new data, the stalled switch and
// the passing of time without being reset by hand. Anything else the parts come to depend on has
// to be passed here too.
std::shared_ptr<const UpdatesParts> updates_parts(Updates& page, fw::App& app) {
  return page.part_cache.get(page.updates_list(app), page.rhythms_list(app), page.show_all_stalled,
                             page_now_unix(app));
}

std::size_t updates_part_count(Updates& page, fw::App& app) {
  return updates_parts(page, app)->size();
}

void show_more_stalled(Updates& page, fw::Context<Updates>& cx) {
  page.show_all_stalled = true;
  // Setting the flag alone draws nothing; the notification is what asks for the page to be
  // rendered again.
  cx.notify();
}

// Draws the part at an index. The width decides the number of columns, and the part before decides
// the space above, so neighbouring parts have to be judged from the same snapshot of the list.
fw::AnyElement render_updates_part(Updates& page, std::size_t index, std::optional<float> width,
                                   fw::Window& window, fw::Context<Updates>& cx) {
  fw::App& app = cx.app();
  const auto items = updates_parts(page, app);
  // The parts can become fewer between counting and drawing, for example after a clear, so an
  // index past the end gives an empty part instead of a read out of range.
  if (index >= items->size()) return empty_part();
  const auto& item = (*items)[index];
  const std::size_t columns = list_columns(width, kUpdatesCell);
  // A block following one of its own kind continues the same grid and gets the space between rows;
  // after a heading, or as the first part, it gets 4 px.
  const bool same_as_before = index > 0 && part_kind((*items)[index - 1]) == part_kind(item);
  const float above = same_as_before ? block_space_above(columns) : 4.0f;
  if (const auto* header = std::get_if<Heading>(&item)) {
    return list_heading(header->label, header->first, app);
  }
  if (std::holds_alternative<Nothing>(item)) {
    // A null list here means that the first fetch is still running.
    return updates_empty(page.updates_list(app) == nullptr, window, app);
  }
  if (const auto* more = std::get_if<MoreStalled>(&item)) {
    return more_stalled(more->count, window, cx);
  }
  if (const auto* run = std::get_if<UpdateRows>(&item)) {
    const auto list = page.updates_list(app);
    // Positions mean nothing without their list, so the part stays empty if the list is gone.
    if (!list) return empty_part();
    std::vector<fw::AnyElement> rows;
    for (const auto& group : run->groups) {
      rows.push_back(render_update_row(*list, group, window, cx));
    }
    return list_grid(fmt::format("updates-rows-{}", index), std::move(rows), columns, above);
  }
  // The last kind is taken without a test, and std::get throws if the part holds another one. A
  // kind added to UpdatesPart needs its own branch above this line.
  const auto& run = std::get<RhythmRows>(item);
  const auto rhythms = page.rhythms_list(app);
  if (!rhythms) return empty_part();
  std::vector<fw::AnyElement> rows;
  for (std::size_t r : run.positions) rows.push_back(render_rhythm_row(*rhythms, r, window, app));
  return list_grid(fmt::format("updates-rhythms-{}", index), std::move(rows), columns, above);
}

// Hands the navbar to the shared page frame as a callback, so it is built from the page's current
// state when the frame calls it and not from a copy made here.
fw::AnyElement render_updates_page(fw::Window& window, fw::Context<Updates>& cx) {
  auto header = std::make_shared<const typename vc::PartRenderer<Updates>::element_type>(
      [](Updates& page, std::optional<float>, fw::Window& w, fw::Context<Updates>& c) {
        return updates_navbar(page, w, c);
      });
  return widgets::render_page_frame("updates", cx.entity(), std::move(header), window, cx.app());
}

std::size_t Updates::part_count(std::optional<float>, fw::Context<Updates>& cx) {
  return updates_part_count(*this, cx.app());
}

fw::AnyElement Updates::render_part(std::size_t index, std::optional<float> width,
                                    fw::Window& window, fw::Context<Updates>& cx) {
  return render_updates_part(*this, index, width, window, cx);
}

fw::AnyElement Updates::render(fw::Window& window, fw::Context<Updates>& cx) {
  return render_updates_page(window, cx);
}

fw::AnyView updates_route_handler(const RouteContext& route, fw::Window&, fw::App& app) {
  // The page is made inside the callback because new_updates_page needs the context of the entity
  // being created. The router is set before the page is returned, so it is there at the first
  // render.
  return fw::AnyView(app.new_entity<Updates>([&](fw::Context<Updates>& cx) {
    Updates page = new_updates_page(cx);
    page.router = route.router;
    return page;
  }));
}

}  // namespace velpra::ui::pages::updates
