/*
 * Draws the history page from a list of parts: a memo turns the observed history into headings,
 * runs of row positions or an empty marker, and each part is rendered on its own by index. Rows
 * look their entries up in the same list the parts were made from, so both are fetched within one
 * call. Row menus and the navbar start writes through handles stored on the page, which they reach
 * by a weak handle because a menu or dialog can outlast it. Clearing passes through a confirmation
 * task first; pinning and removing start at once.
 */
#include "app/pages/history/history.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "app/data/mutations.h"
#include "app/pages/history/continue_target.h"
#include "app/pages/history/list_page.h"
#include "app/routes/route_query.h"
#include "app/widgets/write_failure.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/confirm/confirm.h"
#include "ui-library/components/data_display/badge.h"
#include "ui-library/components/feedback/empty_state.h"
#include "ui-library/components/feedback/progress.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/providers.h"
#include "ui-library/theme/design.h"
#include "ui-library/use/relative_time.h"

namespace velpra::ui::pages::history {

namespace {

namespace vc = vorl::components;
using fw::px;

// The id comes from the row's position and is the same in both layouts, so a resize changes the
// look of the button but not its identity.
vc::Button resume_button(std::size_t i, const records::HistoryEntry& entry,
                         const ContinueTarget& target, bool narrow) {
  ResumeLook look = resume_look(target, narrow);
  auto button = vc::new_button(fw::ElementId("history-resume", static_cast<std::int64_t>(i)),
                               std::move(look.label))
                    .with_icon(look.icon)
                    .with_link(target.route);
  if (narrow) static_cast<void>(std::move(button).with_variant(vorl::theme::ColorVariant::Soft));
  // The narrow button has no text, so this name is what identifies it to assistive technology; it
  // also tells apart the buttons of different rows.
  button.accessible_label = fmt::format("Continue {}", entry.manga.title);
  return button;
}

// `i` is the position in the whole history list, not within the run being drawn. The element ids
// and menu keys below are built from it, so they stay distinct across the page's parts.
fw::AnyElement render_history_row(std::size_t i, const records::HistoryEntry& entry, bool narrow,
                                  fw::Window& window, fw::Context<History>& cx) {
  fw::App& app = cx.app();
  const auto& theme = vorl::theme::current_resolved_theme(app);
  const auto target = continue_target(entry);
  const auto progress = history_progress(entry);

  // A zero minimum width lets this flex row and its text shrink below their natural size; without
  // it a long title would widen the row instead of being truncated.
  auto title = fw::div().flex().flex_row().items_center().gap(px(6)).min_w(px(0));
  title.child(fw::AnyElement(fw::div()
                                 .truncate()
                                 .min_w(px(0))
                                 .font_weight(500)
                                 .text_color(theme.text_strong)
                                 .child(fw::text(entry.manga.title))));
  if (entry.pinned) {
    title.child(vc::Icon("i-lucide-pin").size(14).color(theme.text_muted).render(window, app));
  }
  auto info = fw::div().flex().flex_col().flex_1().min_w(px(0)).gap(px(2));
  info.child(fw::AnyElement(std::move(title)));
  info.child(fw::AnyElement(fw::div()
                                .truncate()
                                .text_size(px(13))
                                .text_color(theme.text_muted)
                                .child(fw::text(history_detail(entry)))));
  // The age is worked out at each render from the page's clock, so the wording is as recent as the
  // last redraw.
  const std::int64_t ago = page_now_unix(app) - entry.updated_at_unix;
  info.child(fw::AnyElement(fw::div()
                                .flex()
                                .flex_row()
                                .items_center()
                                .gap(px(6))
                                .text_size(px(12))
                                .text_color(theme.text_muted)
                                .child(vc::Badge{}
                                           .with_label(entry.manga.attribution.source_name)
                                           .with_size(0)
                                           .with_color(vorl::theme::ColorRole::Neutral)
                                           .with_variant(vorl::theme::ColorVariant::Subtle)
                                           .render(window, app))
                                .child(fw::text(vorl::use::format_relative_time(ago).str()))));
  // Dereferences `progress`, so both callers test it first. The callers also exclude each other by
  // `narrow`, which means that one row never holds two bars with the same id.
  auto bar = [&] {
    return vc::Progress(fw::ElementId("history-progress", static_cast<std::int64_t>(i)))
        .with_value(*progress * 100)
        .with_size(1)
        .render(window, app);
  };
  // The narrow layout puts the bar under the text; the wide one gives it a fixed column of 110 px
  // beside the text.
  if (narrow && progress) info.child(fw::AnyElement(fw::div().pt(px(4)).child(bar())));

  auto content = fw::div().flex().flex_row().items_center().gap(px(12)).min_w(px(0));
  content.child(cover_thumbnail(entry.manga, 44, window, app));
  content.child(fw::AnyElement(std::move(info)));
  if (!narrow && progress) {
    content.child(fw::AnyElement(fw::div().w(px(110)).flex_none().child(bar())));
  }

  // The callbacks below capture this copy and not `entry`, which belongs to the history list and
  // may be gone once a refetch has replaced that list.
  const records::SeriesRef series{entry.manga.attribution.source, entry.manga.id};
  // The state at drawing time decides both the menu label and the value written, so a click on
  // "Unpin" writes false whatever has been stored since.
  const bool pinned = entry.pinned;
  auto weak = cx.weak_entity();
  // The destructive action sits in a second group, apart from pinning and opening.
  std::vector<vc::MenuGroup> groups(2);
  groups[0].push_back(row_menu_item(
      pinned ? "Unpin" : "Pin", pinned ? "i-lucide-pin-off" : "i-lucide-pin",
      fmt::format("history-pin-{}", i), [weak, series, pinned](fw::Window&, fw::App& a) {
        static_cast<void>(weak.update(a, [&](History& h, fw::Context<History>& c) {
          start_write(h.pin_mutation, data::HistoryPin{series, !pinned}, c.app());
        }));
      }));
  auto open_series = vc::menu_item("Open series", fmt::format("history-series-{}", i));
  open_series.icon = "i-lucide-book-open-text";
  open_series.to = series_route_path(series.first.text, series.second.text);
  groups[0].push_back(std::move(open_series));
  groups[1].push_back(
      row_menu_item("Remove from history", "i-lucide-trash-2", fmt::format("history-remove-{}", i),
                    [weak, series](fw::Window&, fw::App& a) {
                      static_cast<void>(weak.update(a, [&](History& h, fw::Context<History>& c) {
                        start_write(h.remove_mutation, series, c.app());
                      }));
                    }));

  auto row = list_row("history", i);
  // The link wraps the thumbnail, texts and bar alone. The resume button and the menu are its
  // siblings, so no control is nested in a link, and the order they are added puts the resume
  // button before the menu.
  row.child(row_link(fw::ElementId("history-row", static_cast<std::int64_t>(i)),
                     fw::AnyElement(std::move(content)), entry.manga.title,
                     series_route_path(series.first.text, series.second.text), window, app));
  row.child(resume_button(i, entry, target, narrow).render(window, app));
  row.child(row_actions_menu("history", i, entry.manga.title, 200, std::move(groups), window, app));
  return fw::AnyElement(std::move(row));
}

// Serves two situations: `loading` is true while the query has no data, and false when the list
// arrived empty. The title and text are the same in both.
fw::AnyElement history_empty(bool loading, fw::Window& window, fw::App& app) {
  auto empty = vc::new_empty_state("No history yet");
  empty.id = fw::ElementId("history-empty");
  empty.icon = "i-lucide-history";
  auto explore = vc::new_button(fw::ElementId("history-explore"), "Explore")
                     .with_icon("i-lucide-compass")
                     .with_link(vorl::router::Location{"/explore", "", ""});
  return padded_part(
      std::move(empty)
          .with_description("The series you read show up here, with the page you stopped on.")
          .with_loading(loading)
          .with_action(std::move(explore))
          .render(window, app));
}

// Waits for the answer and only then touches the page. The parameters are taken by value because
// the coroutine is still suspended after the click handler that started it has returned; the weak
// handle lets the page go while the question is open.
fw::Task<void> clear_history_task(fw::WeakEntity<History> page, fw::AsyncApp app,
                                  fw::Task<bool> asked) {
  fw::Task<bool> waiting = std::move(asked);
  const bool yes = co_await std::move(waiting);
  // A declined question ends the task before any write is started.
  if (!yes) co_return;
  static_cast<void>(page.update(app, [](History& h, fw::Context<History>& cx) {
    start_write(h.clear_mutation, std::monostate{}, cx.app());
  }));
}

fw::AnyElement history_navbar(History& page, fw::Window& window, fw::Context<History>& cx) {
  fw::App& app = cx.app();
  const auto list = page.history->data(app);
  // With no data yet the count is 0, so the button starts out disabled and nobody can confirm a
  // clear before the list is known.
  const std::size_t count = unpinned_count(list.get());
  auto bar = list_navbar("history", "History", window, app);
  auto weak = cx.weak_entity();
  auto clear = vc::button_on_click(
      vc::new_button(fw::ElementId("history-clear"), "Clear history")
          .with_icon("i-lucide-trash-2")
          .with_color(vorl::theme::ColorRole::Neutral)
          .with_variant(vorl::theme::ColorVariant::Ghost)
          .with_disabled(count == 0),
      [weak, count](const fw::ClickEvent&, fw::Window&, fw::App& a) {
        vc::ConfirmOptions options;
        options.title = "Clear your history?";
        options.description = clear_history_description(count);
        options.confirm_label = "Clear";
        options.cancel_label = "Cancel";
        options.colour = vorl::theme::ColorRole::Error;
        auto asked = vc::await_confirmation(vc::confirm(a, std::move(options)), a);
        // Spawned on the foreground executor, since the continuation updates the page entity and
        // this page belongs to the UI thread.
        auto task = a.foreground().spawn(clear_history_task(weak, a.to_async(), std::move(asked)));
        // The page owns the task handle, so the handle goes away with the page, and asking again
        // replaces the earlier one.
        static_cast<void>(weak.update(
            a, [&](History& h, fw::Context<History>&) { h.clearing = std::move(task); }));
      });
  bar.right.push_back(std::move(clear).render(window, app));
  return std::move(bar).render(window, app);
}

}  // namespace

// Counts entries as listed, so the result is the number of rows that vanish, which can differ from
// the number of stored records.
std::size_t unpinned_count(const std::vector<records::HistoryEntry>* history) {
  if (!history) return 0;
  return static_cast<std::size_t>(
      std::ranges::count_if(*history, [](const auto& e) { return !e.pinned; }));
}

std::string clear_history_description(std::size_t count) {
  // A count of 1 gives "1 entry", while 0 and 2 take the plural.
  return fmt::format("This removes {} {}. Pinned entries and your library stay.", count,
                     count == 1 ? "entry" : "entries");
}

// An unread chapter with a known page count contributes its page fraction; otherwise only the
// chapter counts matter. Page 4 of 20 gives 0.2 alone, and with 3 of 10 chapters read it gives (3
// + 0.2) / 10 = 0.32.
std::optional<float> history_progress(const records::HistoryEntry& entry) {
  const auto& chapters = entry.chapters;
  if (entry.page_count > 0 && !entry.chapter_read) {
    // One is added because the index counts from zero, so the last page reads as a full chapter.
    // The cap handles an index past the count: index 30 of 20 would give 1.55 and becomes 1.
    const double f = std::min(
        1.0, (static_cast<double>(entry.page_index) + 1) / static_cast<double>(entry.page_count));
    // A total of 0 would divide by zero, so such counts are ignored and the page fraction stands
    // for itself.
    if (chapters && chapters->total > 0) {
      return static_cast<float>(std::clamp((chapters->read + f) / chapters->total, 0.0, 1.0));
    }
    return static_cast<float>(f);
  }
  // Reached for a read chapter or an unknown page count. No page fraction is added: 3 of 10 read
  // is 0.3 whichever page was last open. The clamp covers a read count above the total.
  if (chapters && chapters->total > 0) {
    return static_cast<float>(std::clamp(
        static_cast<double>(chapters->read) / static_cast<double>(chapters->total), 0.0, 1.0));
  }
  // No value means that the row draws no bar at all, which differs from a bar at 0.
  return std::nullopt;
}

// Builds the line left to right: the chapter with its page or read state, then the series counts,
// then the next chapter. A known page count wins over the read flag, so a read chapter still says
// "page 4 of 20".
std::string history_detail(const records::HistoryEntry& entry) {
  std::string text;
  if (entry.page_count > 0) {
    // The index is widened before one is added, so a value at the top of a narrower type does not
    // wrap to page 0.
    text = fmt::format("{} \u00b7 page {} of {}", entry.chapter_label,
                       static_cast<std::uint64_t>(entry.page_index) + 1, entry.page_count);
  } else if (entry.chapter_read) {
    text = fmt::format("{} \u00b7 read", entry.chapter_label);
  } else {
    text = entry.chapter_label;
  }
  // Counts are printed whenever present, even "0 of 0", although history_progress ignores a zero
  // total.
  if (entry.chapters) {
    text = fmt::format("{} \u00b7 {} of {} chapters read", text, entry.chapters->read,
                       entry.chapters->total);
  }
  // The next chapter is taken from continue_target rather than decided again here, so this line
  // and the resume button agree. A page caption is left out because the page is already in the
  // text.
  const auto target = continue_target(entry);
  if (caption_names_next(target)) text = fmt::format("{} \u00b7 {}", text, target.caption);
  return text;
}

// Depends on the caption alone, so icon, label and detail line follow one test. The icon does not
// change with the width.
ResumeLook resume_look(const ContinueTarget& target, bool narrow) {
  const bool next = caption_names_next(target);
  ResumeLook look{next ? "i-lucide-skip-forward" : "i-lucide-play", {}};
  if (!narrow) look.label = next ? "Next chapter" : "Continue";
  return look;
}

// Both the part count and each part's rendering come through here, and the memo spares them
// regrouping the list each time. The shared result stays valid for its holder even if the memo
// moves on to a newer one.
std::shared_ptr<const HistoryParts> history_parts(History& page, fw::App& app) {
  return page.part_cache.get(page.history->data(app), page_now_unix(app));
}

std::size_t history_part_count(History& page, fw::App& app) {
  return history_parts(page, app)->size();
}

fw::AnyElement render_history_part(History& page, std::size_t index, std::optional<float> width,
                                   fw::Window& window, fw::Context<History>& cx) {
  fw::App& app = cx.app();
  const auto parts = history_parts(page, app);
  // Counting and drawing are separate calls, so the list may have shrunk since the index was
  // handed out.
  if (index >= parts->size()) return empty_part();
  const auto& part = (*parts)[index];
  if (const auto* header = std::get_if<Heading>(&part)) {
    return list_heading(header->label, header->first, app);
  }
  // Read in the same call as the parts, so the positions in them fit this list.
  const auto list = page.history->data(app);
  // Covers an empty list and one not yet loaded; the null test tells history_empty which of the
  // two it is, and the code below can dereference `list`.
  if (std::holds_alternative<Nothing>(part) || !list) {
    return history_empty(list == nullptr, window, app);
  }
  // Headings and the empty marker have returned by now, so Rows is the one alternative left and
  // std::get cannot throw.
  const auto& run = std::get<Rows>(part);
  // An unknown width counts as wide. The comparison is strict: exactly 560 keeps the wide layout.
  const bool narrow = width && *width < kHistoryCell;
  const std::size_t columns = list_columns(width, kHistoryCell);
  // A group longer than one run is split into neighbouring parts, and the later ones need the gap
  // that a single grid would have between its rows. With 25 rows under one heading, parts 2 and 3
  // get it and part 1, right after the heading, does not.
  const bool after_rows = index > 0 && std::holds_alternative<Rows>((*parts)[index - 1]);
  std::vector<fw::AnyElement> rows;
  rows.reserve(run.positions.size());
  for (std::size_t p : run.positions) {
    rows.push_back(render_history_row(p, (*list)[p], narrow, window, cx));
  }
  return list_grid(fmt::format("history-rows-{}", index), std::move(rows), columns,
                   after_rows ? block_space_above(columns) : 0);
}

fw::AnyElement render_history_page(fw::Window& window, fw::Context<History>& cx) {
  // The frame gets a renderer instead of a finished element. It receives the page as an argument,
  // so it captures nothing and reads the current list whenever it is called.
  auto header = std::make_shared<const typename vc::PartRenderer<History>::element_type>(
      [](History& page, std::optional<float>, fw::Window& w, fw::Context<History>& c) {
        return history_navbar(page, w, c);
      });
  return widgets::render_page_frame("history", cx.entity(), std::move(header), window, cx.app());
}

std::size_t History::part_count(std::optional<float>, fw::Context<History>& cx) {
  return history_part_count(*this, cx.app());
}

fw::AnyElement History::render_part(std::size_t index, std::optional<float> width,
                                    fw::Window& window, fw::Context<History>& cx) {
  return render_history_part(*this, index, width, window, cx);
}

fw::AnyElement History::render(fw::Window& window, fw::Context<History>& cx) {
  return render_history_page(window, cx);
}

fw::Entity<History> new_history_page(const RouteContext&, fw::App& app) {
  auto slot = app.reserve_entity<History>();
  auto history = data::observe_history_query(data::services_query(app), app);
  // A write that fails says so: the page itself shows no write state.
  auto pin = data::pin_history_mutation(
      app, widgets::write_failure_toast<data::HistoryPin>("Couldn't change the pin"));
  auto remove = data::remove_history_mutation(
      app, widgets::write_failure_toast<data::SeriesPayload>(
               "Couldn't remove the series from the history"));
  auto prune = data::clear_history_mutation(
      app, widgets::write_failure_toast<std::monostate>("Couldn't clear the history"));
  // The braces fill the fields in the order History declares them. The three write handles have
  // different payload types, so swapping two of them does not compile.
  return app.insert_entity(std::move(slot),
                           History{std::move(history), std::move(pin), std::move(remove),
                                   std::move(prune), HistoryGroupsMemo{}, std::nullopt});
}

fw::AnyView history_route_handler(const RouteContext& route, fw::Window&, fw::App& app) {
  return fw::AnyView(new_history_page(route, app));
}

}  // namespace velpra::ui::pages::history
