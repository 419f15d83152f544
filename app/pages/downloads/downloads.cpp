/*
 * Draws the downloads page and turns its clicks into commands for the download queue. The header
 * and the parts both get their rows from download_rows, which reads the tab, the downloads query
 * and the queue and goes through the page's one memo. A part cuts its block out of the shown
 * positions and hands each row to a view kept under its position, so a poll redraws a row only
 * where its inputs differ. Clicks come after the draw, so their handlers hold copies of keys and
 * records, or a weak page handle to look the rows up again.
 */
#include "app/pages/downloads/downloads.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "app/data/observed_queries.h"
#include "app/data/page_follow.h"
#include "app/library_folders/cbz_export.h"
#include "app/pages/age_label.h"
#include "app/pages/history/list_page.h"
#include "app/routes/route_query.h"
#include "app/services/download_queue.h"
#include "app/services/download_queue_state.h"
#include "app/shell/page_navbar.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "framework/window/render_alone.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/confirm/confirm.h"
#include "ui-library/components/dashboard/navbar.h"
#include "ui-library/components/data_display/badge.h"
#include "ui-library/components/feedback/empty_state.h"
#include "ui-library/components/feedback/progress.h"
#include "ui-library/components/forms/tabs.h"
#include "ui-library/components/providers.h"
#include "ui-library/components/sectioned_scroll/page_parts.h"
#include "ui-library/components/sectioned_scroll/sectioned_scroll.h"
#include "ui-library/use/relative_time.h"

namespace velpra::ui::pages::downloads {

namespace {

namespace vc = vorl::components;
using fw::px;
using vorl::theme::ColorRole;

// A chapter is known to the queue by all three ids together. The chapter id alone would mix up
// rows: a queued chapter "c5" of another manga must not mark this manga's "c5" as queued.
services::ChapterKey key_of(const records::DownloadRecord& record) {
  return {record.source_id.text, record.manga_id.text, record.chapter_id.text};
}

// Without a signal the queue counts as empty: rows stored as queued or downloading then show as
// Interrupted, and "Pause all" stays away.
services::DownloadQueueState queue_state(fw::App& app) {
  auto signal = services::download_queue_state_signal(app);
  return signal ? signal->get(app) : services::DownloadQueueState{};
}

// The button has an empty text label, so the accessible label is what names it, for example "Pause
// Chapter 3". The position `p` in the id keeps the same action apart between rows.
vc::Button icon_action(const char* name, std::size_t p, const char* icon, std::string tooltip,
                       std::string label) {
  auto button = vc::new_button(fw::ElementId(name, static_cast<std::int64_t>(p)), "")
                    .with_icon(icon)
                    .with_color(ColorRole::Neutral)
                    .with_variant(vorl::theme::ColorVariant::Ghost)
                    .with_tooltip(std::move(tooltip));
  button.accessible_label = std::move(label);
  return button;
}

// Takes its arguments by value, because the coroutine runs on long after the click handler that
// started it has returned; a reference to the row's record would dangle by the time the answer
// arrives.
fw::Task<void> delete_download_task(fw::Task<bool> asked, fw::AsyncApp app,
                                    records::DownloadRecord record) {
  fw::Task<bool> waiting = std::move(asked);
  const bool yes = co_await std::move(waiting);
  // Any answer but yes ends the task with the download untouched.
  if (!yes) co_return;
  static_cast<void>(app.update([&](fw::App& a) {
    // The delete runs on by itself; its task only tells when it ended.
    static_cast<void>(services::delete_download(a, std::move(record)));
  }));
}

// Asks only before a finished download goes; a row in any other state is deleted at once. `state`
// is the one the row was drawn with, not one read anew at the click.
void delete_download_click(const fw::WeakEntity<Downloads>& page,
                           const records::DownloadRecord& record, DownloadRowState state,
                           fw::App& app) {
  if (state != DownloadRowState::Downloaded) {
    static_cast<void>(services::delete_download(app, record));
    return;
  }
  vc::ConfirmOptions options;
  options.title = "Delete this download?";
  // Reads for example "Some Series · Chapter 3 will need the network again."
  options.description = fmt::format("{} \u00b7 {} will need the network again.",
                                    record.manga_title, record.chapter_title);
  options.confirm_label = "Delete";
  options.cancel_label = "Cancel";
  options.colour = ColorRole::Error;
  auto asked = vc::await_confirmation(vc::confirm(app, std::move(options)), app);
  // The waiting task belongs to the page, and a later confirmation takes over the same slot. If
  // the page is already gone the update stores nothing, and the task ends with this function's
  // local.
  auto task =
      app.foreground().spawn(delete_download_task(std::move(asked), app.to_async(), record));
  static_cast<void>(page.update(app, [&](Downloads& d, fw::Context<Downloads>&) {
    d.deleting = std::move(task);
  }));
}

// Gives a finished row Read, Export and Delete, and every other row one queue action and Delete.
// The click handlers capture `key` or `record` by value, since the references passed in here need
// not outlive the draw.
std::vector<fw::AnyElement> row_actions(const fw::WeakEntity<Downloads>& page, std::size_t p,
                                        const records::DownloadRecord& record,
                                        DownloadRowState state, fw::Window& window,
                                        fw::App& app) {
  std::vector<fw::AnyElement> out;
  const auto& chapter = record.chapter_title;
  const auto key = key_of(record);
  switch (state) {
    case DownloadRowState::Downloaded: {
      auto read = vc::new_button(fw::ElementId("download-read", static_cast<std::int64_t>(p)),
                                 "Read")
                      .with_icon("i-lucide-book-open")
                      .with_variant(vorl::theme::ColorVariant::Soft)
                      .with_link(reader_route_path(key.source_id, key.manga_id, key.chapter_id,
                                                   std::nullopt));
      // The visible label is the same "Read" on every finished row, so the accessible one adds the
      // chapter.
      read.accessible_label = fmt::format("Read {}", chapter);
      out.push_back(std::move(read).render(window, app));
      out.push_back(vc::button_on_click(
                        icon_action("download-export", p, "i-lucide-file-archive", "Export as CBZ",
                                    fmt::format("Export {} as CBZ", chapter)),
                        [record](const fw::ClickEvent&, fw::Window& w, fw::App& a) {
                          // Nobody keeps the export's task, so it is detached to run on without an
                          // owner.
                          library_folders::export_chapter_cbz(record, w, a).detach();
                        })
                        .render(window, app));
      break;
    }
    // The current item and the waiting ones share one command; the queue gets only the key and no
    // word of which of the two it was.
    case DownloadRowState::Downloading:
    case DownloadRowState::Queued:
      out.push_back(vc::button_on_click(
                        icon_action("download-pause", p, "i-lucide-pause", "Pause",
                                    fmt::format("Pause {}", chapter)),
                        [key](const fw::ClickEvent&, fw::Window&, fw::App& a) {
                          services::pause_download(a, key);
                        })
                        .render(window, app));
      break;
    // All three states go through resume_download. Only the wording and the icon set a failed row
    // apart: "Retry Chapter 3" against "Resume Chapter 3".
    case DownloadRowState::Paused:
    case DownloadRowState::Interrupted:
    case DownloadRowState::Failed: {
      const bool failed = state == DownloadRowState::Failed;
      const char* verb = failed ? "Retry" : "Resume";
      out.push_back(vc::button_on_click(
                        icon_action("download-resume", p,
                                    failed ? "i-lucide-rotate-cw" : "i-lucide-play", verb,
                                    fmt::format("{} {}", verb, chapter)),
                        [key](const fw::ClickEvent&, fw::Window&, fw::App& a) {
                          static_cast<void>(services::resume_download(a, key));
                        })
                        .render(window, app));
      break;
    }
  }
  // Stands after the switch, so each state offers it and it comes last in the row. The captured
  // `state` decides in delete_download_click whether to ask first.
  out.push_back(vc::button_on_click(
                    icon_action("download-delete", p, "i-lucide-trash-2", "Delete",
                                fmt::format("Delete {}", chapter)),
                    [page, record, state](const fw::ClickEvent&, fw::Window&, fw::App& a) {
                      delete_download_click(page, record, state, a);
                    })
                    .render(window, app));
  return out;
}

// What a row shows: its row view draws again only when this changed.
struct DownloadRowInputs {
  // The index in the downloads list, not the place on the screen. The row's element ids are built
  // from it, so they stay the same when the tab changes.
  std::size_t position = 0;
  records::DownloadRecord record;
  DownloadRowState state = DownloadRowState::Queued;
  bool narrow = false;
  // Kept as finished text rather than as a time: the comparison then sees a change only when the
  // wording changes, not with every second that passes.
  std::string age;  // how long ago the record changed, as of the page's draw
  friend bool operator==(const DownloadRowInputs&, const DownloadRowInputs&) = default;
};

// Builds three blocks, the titles, the status with its bar, and the actions, and only then
// arranges them for the narrow or the wide layout.
fw::AnyElement render_download_row(const fw::WeakEntity<Downloads>& page,
                                   const DownloadRowInputs& inputs, fw::Window& window,
                                   fw::App& app) {
  const std::size_t p = inputs.position;
  const records::DownloadRecord& record = inputs.record;
  const DownloadRowState state = inputs.state;
  const bool narrow = inputs.narrow;
  const auto& theme = vorl::theme::current_resolved_theme(app);
  const ColorRole color = download_row_color(state);

  // The zero minimum width lets this column shrink below the length of its text; without it a long
  // title would push the status and actions aside instead of being truncated.
  auto info = fw::div().flex().flex_col().flex_1().min_w(px(0)).gap(px(2));
  auto title = fw::div()
                   .truncate()
                   .min_w(px(0))
                   .font_weight(500)
                   .text_color(theme.text_strong)
                   .child(fw::text(record.chapter_title));
  info.child(row_link(fw::ElementId("download-series", static_cast<std::int64_t>(p)),
                      fw::AnyElement(std::move(title)),
                      fmt::format("{} \u00b7 {}", record.manga_title, record.chapter_title),
                      series_route_path(record.source_id.text, record.manga_id.text), window,
                      app));
  info.child(fw::AnyElement(
      fw::div()
          .flex()
          .flex_row()
          .gap(px(4))
          .min_w(px(0))
          .text_size(px(12))
          .text_color(theme.text_muted)
          .child(fw::AnyElement(fw::div().truncate().min_w(px(0)).child(
              fw::text(record.manga_title))))
          .child(fw::text("\u00b7"))
          .child(fw::AnyElement(fw::div().flex_none().child(fw::text(inputs.age))))));
  // An error text stored on a row in another state is not shown, so the line goes away as soon as
  // the row is being retried.
  if (state == DownloadRowState::Failed && record.error) {
    info.child(fw::AnyElement(
        fw::div().text_size(px(12)).text_color(theme.error).child(fw::text(*record.error))));
  }

  auto bar = vc::Progress(fw::ElementId("download-progress", static_cast<std::int64_t>(p)))
                 .with_color(color)
                 .with_size(1);
  bar.value = download_progress_value(record, state);
  auto status = fw::div().flex().flex_col().gap(px(6)).flex_none();
  if (narrow) {
    status.w_full();
  } else {
    // A fixed width keeps the bars of wide rows equally long, whatever the badge and page text
    // beside them say.
    status.w(px(220));
  }
  status.child(fw::AnyElement(fw::div()
                                  .flex()
                                  .flex_row()
                                  .items_center()
                                  .gap(px(6))
                                  .text_size(px(12))
                                  .text_color(theme.text_muted)
                                  .child(vc::Badge{}
                                             .with_label(std::string(download_row_label(state)))
                                             .with_color(color)
                                             .with_variant(vorl::theme::ColorVariant::Soft)
                                             .with_size(0)
                                             .render(window, app))
                                  .child(fw::text(download_page_text(record)))));
  status.child(std::move(bar).render(window, app));

  auto actions = fw::div().flex().flex_row().items_center().gap(px(4)).flex_none();
  for (auto& action : row_actions(page, p, record, state, window, app)) {
    actions.child(std::move(action));
  }

  auto row = fw::div()
                 .id(fw::ElementId("download-row", static_cast<std::int64_t>(p)))
                 .flex()
                 .p(px(8))
                 .rounded(8)
                 .min_w(px(0));
  // Narrow: titles and actions share the first line and the status takes the full width below.
  // Wide: titles, status and actions stand in one line, and the titles take the space that is
  // left.
  if (narrow) {
    row.flex_col().gap(px(8));
    row.child(fw::AnyElement(fw::div()
                                 .flex()
                                 .flex_row()
                                 .items_center()
                                 .gap(px(8))
                                 .min_w(px(0))
                                 .child(fw::AnyElement(std::move(info)))
                                 .child(fw::AnyElement(std::move(actions)))));
    row.child(fw::AnyElement(std::move(status)));
  } else {
    row.flex_row().items_center().gap(px(16));
    row.child(fw::AnyElement(std::move(info)));
    row.child(fw::AnyElement(std::move(status)));
    row.child(fw::AnyElement(std::move(actions)));
  }
  return fw::AnyElement(std::move(row));
}

// One row as a view of its own: a refetch that moves one record on draws that row alone, the
// others are replayed as they were drawn.
struct DownloadRowView {
  // Weak, so a row view kept by the window does not keep the page alive.
  fw::WeakEntity<Downloads> page;
  DownloadRowInputs inputs;
  fw::AnyElement render(fw::Window& window, fw::Context<DownloadRowView>& cx) {
    return render_download_row(page, inputs, window, cx.app());
  }
};

// A row's view, measured, kept under its position while its part is drawn.
struct DownloadRowSlot {
  fw::Entity<DownloadRowView> view;
  fw::Entity<vc::Measured> measured;
  // Shared by every copy of the slot and by the measure callback, so a height written after layout
  // is there for the next draw. Empty until the row has been measured once.
  std::shared_ptr<std::optional<float>> height;
};

// Finds or makes the row's view, hands it the new inputs and returns it wrapped at its last known
// height. The view is looked up by position, so after a reorder it may get another record; the
// comparison of inputs below is what makes it draw that one.
fw::AnyElement download_row(const fw::WeakEntity<Downloads>& page, DownloadRowInputs inputs,
                            fw::Window& window, fw::App& app) {
  const fw::ElementId key("download-row-view", static_cast<std::int64_t>(inputs.position));
  bool made = false;
  const DownloadRowSlot slot = window.with_element_state<DownloadRowSlot>(
      key, [&](std::optional<DownloadRowSlot> kept, fw::Window&) {
        if (!kept) {
          auto view = app.new_entity<DownloadRowView>(DownloadRowView{page, inputs});
          auto measured = app.new_entity<vc::Measured>(vc::Measured{fw::AnyView(view)});
          // The bar's motion redraws the row alone, its part replayed around it; a new height
          // still lays the part out again, through the measure below.
          fw::render_alone(app, measured.id());
          kept.emplace(DownloadRowSlot{std::move(view), std::move(measured),
                                       std::make_shared<std::optional<float>>()});
          // A new view was built with a copy of these inputs, so the update below is skipped for
          // it.
          made = true;
        }
        // The first of the pair is this function's result, the second goes back into the window's
        // element state. Both refer to the same entities and the same height cell.
        DownloadRowSlot copy = *kept;
        return std::pair(copy, std::move(*kept));
      });
  // Undoes the render_alone from the slot's creation once the window drops the slot. The callback
  // captures just the id, so it does not itself hold the measured entity.
  window.on_element_state_drop<DownloadRowSlot>(
      key, [id = slot.measured.id()](fw::App& a) { fw::stop_render_alone(a, id); });
  if (!made) {
    slot.view.update(app, [&](DownloadRowView& v, fw::Context<DownloadRowView>& cx) {
      // Equal inputs return before notify, which is what spares unchanged rows. When a poll moves
      // one row from 4 to 5 pages, that row is notified and its neighbours are not.
      if (v.inputs == inputs) return;
      v.inputs = std::move(inputs);
      cx.notify();
    });
  }
  // A row whose height changed lays out its part again, with the row's box at the new height.
  slot.measured.update(app, [&](vc::Measured& m, fw::Context<vc::Measured>&) {
    // Set again at each draw, so a changed height reaches the view that is drawing the row now.
    m.notify = window.current_view();
    m.on_measure = [cell = slot.height](float, float height) {
      return vc::record_measured_extent(*cell, height);
    };
  });
  return fw::AnyElement(vc::section_wrapper(slot.measured, *slot.height));
}

// Tells two cases apart by `states`, which covers the whole list: with no records at all it points
// to the series page, with records that the tab leaves out it says that none match.
fw::AnyElement downloads_empty(const DownloadRows& rows, bool loading, fw::Window& window,
                               fw::App& app) {
  const bool none = rows.states.empty();
  auto empty = vc::new_empty_state(none ? "No downloads" : "Nothing here");
  empty.id = fw::ElementId("downloads-empty");
  empty.icon = "i-lucide-download";
  return padded_part(
      std::move(empty)
          .with_description(none ? "Download chapters from a series page to read them offline."
                                 : "No downloads match this tab.")
          .with_loading(loading)
          .render(window, app));
}

// Builds the title bar and the toolbar: the tabs on the left, and on the right "Pause all" and
// "Resume all", each present only while it has something to act on. Both can show at once, for
// example with one chapter downloading and another paused.
fw::AnyElement downloads_header(Downloads& page, fw::Window& window,
                                fw::Context<Downloads>& cx) {
  fw::App& app = cx.app();
  const auto rows = download_rows(page, app);
  const auto records = page.downloads->data(app);
  const auto queue = queue_state(app);

  auto navbar = list_navbar("downloads", "Downloads", window, app);

  const auto counts = download_tab_counts(*rows);
  const char* labels[] = {"All", "In progress", "Downloaded"};
  std::vector<vc::TabsItem> items;
  for (std::size_t t = 0; t < 3; ++t) {
    items.push_back(vc::set_tab_badge(vc::TabsItem{labels[t]}, std::to_string(counts[t])));
  }
  // The tabs write the chosen index straight into `page.tab`, which download_rows reads for the
  // parts; the tabs component draws no content of its own.
  auto tabs = vc::tabs_bind_value(
      std::move(vc::new_tabs(fw::ElementId("downloads-tabs"), std::move(items)))
          .with_content(false)
          .with_size(vc::ComponentSize::Sm),
      page.tab);

  vc::DashboardToolbar toolbar(fw::ElementId("downloads-toolbar"));
  toolbar.left.push_back(std::move(tabs).render(window, app));
  if (services::download_queue_busy(queue)) {
    // The current item first, then the waiting ones in queue order. The handler keeps this copy,
    // so a press pauses what was in the queue when the header was drawn.
    std::vector<services::ChapterKey> keys;
    if (queue.current) keys.push_back(*queue.current);
    keys.insert(keys.end(), queue.queued.begin(), queue.queued.end());
    toolbar.right.push_back(
        vc::button_on_click(vc::new_button(fw::ElementId("downloads-pause-all"), "Pause all")
                                .with_icon("i-lucide-pause")
                                .with_color(ColorRole::Neutral)
                                .with_variant(vorl::theme::ColorVariant::Outline),
                            [keys](const fw::ClickEvent&, fw::Window&, fw::App& a) {
                              services::pause_all_downloads(a, keys);
                            })
            .render(window, app));
  }
  // The same three states for which row_actions offers Resume or Retry; the two places have to
  // change together.
  const auto resumable_at = [](DownloadRowState s) {
    return s == DownloadRowState::Paused || s == DownloadRowState::Interrupted ||
           s == DownloadRowState::Failed;
  };
  if (records && std::ranges::any_of(rows->states, resumable_at)) {
    // The keys are read from the page's rows when pressed. Holding the list here would keep
    // every replaced list alive until its frame is dropped, and free it on the UI thread.
    toolbar.right.push_back(
        vc::button_on_click(
            vc::new_button(fw::ElementId("downloads-resume-all"), "Resume all")
                .with_icon("i-lucide-play")
                .with_color(ColorRole::Neutral)
                .with_variant(vorl::theme::ColorVariant::Outline),
            [page = cx.weak_entity(), resumable_at](const fw::ClickEvent&, fw::Window&,
                                                    fw::App& a) {
              std::vector<services::ChapterKey> keys;
              // Fills `keys` from the rows as they stand at the press. If the page is gone or its
              // list has no data, `keys` stays empty and the command gets an empty list.
              static_cast<void>(page.update(a, [&](Downloads& d, fw::Context<Downloads>&) {
                const auto now_rows = download_rows(d, a);
                const auto now_records = d.downloads->data(a);
                if (!now_records) return;
                // `states` runs parallel to the records, so `i` indexes both. It covers the whole
                // list rather than `shown`: pressed under the "Downloaded" tab, the button still
                // resumes the rows that tab hides.
                for (std::size_t i = 0; i < now_rows->states.size(); ++i) {
                  if (resumable_at(now_rows->states[i])) keys.push_back(key_of((*now_records)[i]));
                }
              }));
              // Called once the page update has returned, so the page is not being updated while
              // the queue takes the command.
              services::resume_all_downloads(a, keys);
            })
            .render(window, app));
  }
  return fw::AnyElement(fw::div()
                            .flex()
                            .flex_col()
                            .w_full()
                            .child(std::move(navbar).render(window, app))
                            .child(std::move(toolbar).render(window, app)));
}

}  // namespace

ColorRole download_row_color(DownloadRowState state) {
  // Without a default label, compilers that check enum switches can point out a state added later.
  // The return at the end covers a value outside the enum.
  switch (state) {
    case DownloadRowState::Downloading:
      return ColorRole::Primary;
    case DownloadRowState::Queued:
      return ColorRole::Neutral;
    case DownloadRowState::Paused:
    case DownloadRowState::Interrupted:
      return ColorRole::Warning;
    case DownloadRowState::Failed:
      return ColorRole::Error;
    case DownloadRowState::Downloaded:
      return ColorRole::Info;
  }
  return ColorRole::Neutral;
}

std::string download_page_text(const records::DownloadRecord& record) {
  // A count of zero stands for a page list not known yet and is tested first, so the text never
  // reads "0 of 0 pages".
  if (record.page_count == 0) return "Waiting for the page list";
  // The pattern keeps its plural for a one-page chapter too.
  return fmt::format("{} of {} pages", std::min(record.downloaded_pages, record.page_count),
                     record.page_count);
}

// For example 9 of 12 pages give 75, and 15 of 12 are held to 12 and give 100.
std::optional<float> download_progress_value(const records::DownloadRecord& record,
                                             DownloadRowState state) {
  // Applies to Queued alone: a row in another state with no pages done gets a bar at 0, and a
  // queued row with some pages done keeps its share.
  if (state == DownloadRowState::Queued && record.downloaded_pages == 0) return std::nullopt;
  // At least 1, so a record without a page list does not divide by zero: 0 done of 0 becomes 0 / 1
  // and gives 0.
  const double count = std::max<std::uint32_t>(record.page_count, 1);
  const double done = std::min<double>(record.downloaded_pages, count);
  return static_cast<float>(done / count * 100);
}

// "In progress" is whatever is not Downloaded, so paused and failed rows count there and the last
// two numbers add up to the first. Seven rows with two finished give 7, 5 and 2, whichever tab is
// chosen.
std::array<std::size_t, 3> download_tab_counts(const DownloadRows& rows) {
  const auto done = static_cast<std::size_t>(
      std::ranges::count(rows.states, DownloadRowState::Downloaded));
  return {rows.states.size(), rows.states.size() - done, done};
}

std::size_t downloads_part_count(const DownloadRows& rows) {
  // Integer division rounded up. With 12 rows to a part, 12 shown give 23 / 12 = 1 and 13 give 24
  // / 12 = 2. None shown would give 0, but one part has to remain to hold the empty state.
  return std::max<std::size_t>(1, (rows.shown.size() + kRunLength - 1) / kRunLength);
}

std::shared_ptr<const DownloadRows> download_rows(Downloads& page, fw::App& app) {
  // Capped before the cast: an index too big for 32 bits would otherwise wrap, and 4294967296
  // would turn into 0, the "All" tab.
  const auto which = static_cast<std::uint32_t>(std::min<std::size_t>(page.tab.get(app), 2));
  // The list, the queue and the tab are read at each call, even when the memo then returns its
  // kept rows, so a draw that comes through here depends on all three.
  return page.rows_cache.get(page.downloads->data(app), queue_state(app), which);
}

std::size_t Downloads::part_count(std::optional<float>, fw::Context<Downloads>& cx) {
  return downloads_part_count(*download_rows(*this, cx.app()));
}

// Parts are independent of each other: each works out its own slice from `index`, and an index
// past the rows gives an empty part instead of failing.
fw::AnyElement render_downloads_part(Downloads& page, std::size_t index, std::optional<float> width,
                                     fw::Window& window, fw::Context<Downloads>& cx) {
  fw::App& app = cx.app();
  const auto shown = download_rows(page, app);
  const auto records = page.downloads->data(app);
  // No data yet and no rows for the tab both end here; a missing list is what marks the empty
  // state as loading. Part 0 alone draws it, so it appears once.
  if (shown->shown.empty() || !records) {
    if (index != 0) return empty_part();
    return downloads_empty(*shown, records == nullptr, window, app);
  }
  const std::size_t begin = index * kRunLength;
  // Guards the slice when the list has become shorter than the index expects. With 25 rows shown,
  // part 2 covers 24 to 25, a single row, and part 3 would begin at 36 and stays empty.
  if (begin >= shown->shown.size()) return empty_part();
  const std::size_t end = std::min(shown->shown.size(), begin + kRunLength);
  // An unknown width counts as wide. At 519 px the narrow layout applies, at 520 px no longer.
  const bool narrow = width && *width < kDownloadsCell;
  const std::size_t columns = list_columns(width, kDownloadsCell);
  // Read once, so the ages of all rows in the part are measured from the same moment.
  const std::int64_t now = page_now_unix(app);
  std::vector<fw::AnyElement> out;
  for (std::size_t k = begin; k < end; ++k) {
    // `shown` holds positions in the full list, so `p`, not `k`, indexes both the records and the
    // states. That holds only while rows and records come from the same list, which is why both
    // are read at the top of this call.
    const std::size_t p = shown->shown[k];
    const records::DownloadRecord& record = (*records)[p];
    out.push_back(download_row(
        cx.weak_entity(),
        DownloadRowInputs{p, record, shown->states[p], narrow,
                          vorl::use::format_relative_time(now - record.updated_at_unix).str()},
        window, app));
  }
  // Only parts after the first, and only with two or more columns, bring 16 px of space above
  // their grid.
  const float above = index > 0 && columns >= 2 ? 16.0f : 0.0f;
  return list_grid(fmt::format("downloads-rows-{}", index), std::move(out), columns, above);
}

fw::AnyElement Downloads::render_part(std::size_t index, std::optional<float> width,
                                      fw::Window& window, fw::Context<Downloads>& cx) {
  return render_downloads_part(*this, index, width, window, cx);
}

fw::AnyElement render_downloads_page(fw::Window& window, fw::Context<Downloads>& cx) {
  // The lambda captures nothing and gets the page as an argument at each call, so the shared
  // header neither holds the page nor goes stale with it.
  auto header = std::make_shared<const typename vc::PartRenderer<Downloads>::element_type>(
      [](Downloads& page, std::optional<float>, fw::Window& w, fw::Context<Downloads>& c) {
        return downloads_header(page, w, c);
      });
  return widgets::render_page_frame("downloads", cx.entity(), std::move(header), window, cx.app());
}

fw::AnyElement Downloads::render(fw::Window& window, fw::Context<Downloads>& cx) {
  return render_downloads_page(window, cx);
}

// Follows the queue's activity while `downloads` and `busy` are still locals: both are moved into
// the page afterwards and must not be used from then on.
fw::Entity<Downloads> new_downloads_page(const RouteContext&, fw::App& app) {
  auto slot = app.reserve_entity<Downloads>();
  auto busy = services::queue_busy_flag(app);
  auto downloads = DownloadsResults::create(app);
  data::follow_downloads_activity(downloads, busy, app);
  // The values are matched to the fields of Downloads by order, so a field added or moved there
  // has to be followed here. The tab starts at 0, "All", and no confirmation is open.
  return app.insert_entity(std::move(slot),
                           Downloads{std::move(downloads), std::move(busy),
                                     vorl::use::Signal<std::size_t>(std::size_t{0}, app),
                                     DownloadRowsMemo{}, std::nullopt});
}

// Each call makes a new page, so opening the route this way starts with the "All" tab and an empty
// row memo.
fw::AnyView downloads_route_handler(const RouteContext& route, fw::Window&, fw::App& app) {
  return fw::AnyView(new_downloads_page(route, app));
}

}  // namespace velpra::ui::pages::downloads
