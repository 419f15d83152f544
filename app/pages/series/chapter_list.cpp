/*
 * Draws a series' chapters as a virtual list and keeps its cached rows in step with the data. New
 * data enters through update_chapter_list, which rebuilds the texts and the shared row context as
 * far as the inputs changed and passes a new context to the existing rows. When drawn, a row
 * combines that context with the download queue into a status, and its link, buttons and menu
 * follow from it. Rows are identified by the chapter's index in the manifest, not by their
 * position in the visible list. Read marks leave through the shared callback, downloads through
 * the download service.
 */
#include "app/pages/series/take.h"
#include "app/pages/series/chapter_list.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "app/data/mutations.h"
#include "app/routes/route_query.h"
#include "app/services/download_queue.h"
#include "framework/accessibility/accessibility.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "framework/window/window.h"
#include "ui-library/components/action/link.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/menu/items.h"
#include "ui-library/components/menu/root.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::pages::series {

namespace {

using fw::px;
using fw::layout::percent;
using fw::layout::rems;

// Counts the views made by the row factory across all lists in the process. Nothing here resets
// it, so compare two readings to learn how many rows were made in between.
std::uint64_t row_views_made = 0;  // UI thread only

// Scales the alpha the colour already has instead of replacing it: alpha 0.5 with share 0.16 gives
// 0.08, so a translucent theme colour stays translucent in proportion.
fw::Hsla chapter_row_faded(fw::Hsla colour, float share) {
  colour.a *= share;
  return colour;
}

// Whole seconds since the epoch, held at 0 when the wall clock is set before it, so the row texts
// are not given a negative time.
std::int64_t chapter_list_now(fw::App& app) {
  const auto since = app.wall_now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return std::max<std::int64_t>(0, seconds);
}

// A 30 × 30 px icon control of a row: clicked, it runs `action` and the click goes no further.
fw::AnyElement row_icon_control(fw::ElementId id, std::string icon, fw::Hsla colour,
                                std::optional<std::string> label,
                                std::function<void(fw::App&)> action, fw::Window& window,
                                fw::App& app) {
  auto box = fw::div()
                 .id(std::move(id))
                 .size(px(30))
                 .flex()
                 .flex_none()
                 .items_center()
                 .justify_center()
                 .rounded(6)
                 .child(vorl::components::Icon(std::move(icon)).size(16).color(colour).render(
                     window, app));
  fw::accessibility::Properties properties;
  // An empty `action` turns the control into a plain image: it cannot take focus and gets neither
  // the pointer cursor nor a click handler.
  properties.role = action ? fw::accessibility::Role::Button : fw::accessibility::Role::Image;
  properties.name = label.value_or("");
  properties.focusable = static_cast<bool>(action);
  box = take(std::move(box).accessibility(std::move(properties)));
  if (action) {
    box = take(std::move(box).cursor(fw::Cursor::PointingHand).on_click(
        [action = std::move(action)](const fw::ClickEvent&, fw::Window& w, fw::App& a) {
          w.stop_propagation();
          action(a);
        }));
  }
  return fw::AnyElement(std::move(box));
}

// Builds the row's context menu: an item that flips this chapter, then up to two that bring the
// chapters up to here to one state. `index` is the manifest index and is not checked here;
// row_status has done that for the same row.
vorl::components::MenuContentOptions chapter_menu_content(std::size_t index, const RowStatus& status,
                                                          const ChapterRowContext& context) {
  using namespace vorl::components;
  MenuContentOptions content =
      new_menu_props_with_string_id(fmt::format("chapter-menu-content-{}", index));
  content.min_width = 280;
  const auto& chapter = context.series->manifest.chapters[index];
  auto mark = context.mark_read;
  MenuGroup group;
  MenuItem self = menu_item(status.read ? "Mark unread" : "Mark read",
                            fmt::format("chapter-menu-this-{}", index));
  self.icon = status.read ? "i-lucide-circle" : "i-lucide-circle-check";
  // The handler may run long after this render, so it captures the callback, the id and the target
  // value by copy and keeps no reference to `context` or `status`.
  self.on_select = [mark, id = chapter.id, read = !status.read](const std::string&, fw::Window&,
                                                                fw::App& app) {
    (*mark)({id}, read, app);
  };
  group.push_back(std::move(self));
  // Counted from the context's prefix counts on every render; the chapters themselves are only
  // gathered when the item is chosen.
  const auto& read_before = *context.read_before;
  struct Earlier {
    bool read;
    std::string_view key;
    std::string_view icon;
  };
  for (const Earlier earlier : {Earlier{true, "read-earlier", "i-lucide-check-check"},
                                Earlier{false, "unread-earlier", "i-lucide-rotate-ccw"}}) {
    // How many of the first `count` chapters are not yet in the item's target state. With chapters
    // read, unread, read, unread the prefix counts are 0, 1, 1, 2, 2, so for count 3 "read" gives
    // 3 - 2 = 1 and "unread" gives 2.
    const auto differing = [&](std::size_t count) -> std::size_t {
      return earlier.read ? count - read_before[count] : read_before[count];
    };
    // The test looks at the chapters before this one, while the label also counts this one. For
    // the first chapter differing(0) is 0, so neither item appears; its own toggle covers that
    // case.
    if (differing(index) == 0) continue;
    MenuItem item = menu_item(data::up_to_here_label(earlier.read, differing(index + 1)),
                              fmt::format("chapter-menu-{}-{}", earlier.key, index));
    item.icon = std::string(earlier.icon);
    // Captures the series and state the label was counted from, so choosing the item works from
    // the same data even if the list has been updated since.
    item.on_select = [mark, series = context.series, state = context.state, index,
                      read = earlier.read](const std::string&, fw::Window&, fw::App& app) {
      mark_earlier_chapters(*series, *state, mark, index, read, app);
    };
    group.push_back(std::move(item));
  }
  content.groups = {std::move(group)};
  return content;
}

}  // namespace

void mark_earlier_chapters(const records::Series& series, const records::SeriesState& state,
                           const MarkChaptersRead& mark, std::size_t index, bool read,
                           fw::App& app) {
  // No result means there is nothing to mark, and then the callback is not run, which spares an
  // empty write.
  auto found = data::mark_up_to_here(series.manifest.chapters, index, state, read);
  if (found) (*mark)(std::move(found->marks.chapters), read, app);
}

// Gathers what the row's drawing depends on. `chapter` is a manifest index and must lie within
// both the chapters and the texts built from them; anything else panics.
RowStatus row_status(const ChapterRowContext& context, std::size_t chapter,
                     const services::DownloadQueueState& queue) {
  const auto& chapters = context.series->manifest.chapters;
  if (chapter >= chapters.size() || chapter >= context.texts->size()) {
    fw::diag::panic("a chapter row outside its series' chapters");
  }
  const auto& id = chapters[chapter].id;
  RowStatus status;
  // Points into the context's texts, so the status must not outlive the context it was made from.
  status.texts = &(*context.texts)[chapter];
  status.read = context.state->read.contains(id);
  status.current = context.state->progress && context.state->progress->chapter_id == id;
  // The first record for the chapter decides; with none, `download` keeps its default value.
  for (const auto& record : context.state->downloads) {
    if (record.chapter_id == id) {
      status.download = record.status;
      break;
    }
  }
  const services::ChapterKey key{context.source, context.manga, id.text};
  status.queued = services::download_queue_holds(queue, key);
  // The notice belongs to the series as a whole, so it is the same for each of its rows.
  status.notice = context.series->offline_reason.has_value();
  return status;
}

// Replaces the row's data and notifies it; without the notification a row already on screen would
// go on showing the old state.
void set_row_context(ChapterRowView& row, fw::Context<ChapterRowView>& cx,
                     std::shared_ptr<const ChapterRowContext> context) {
  row.context = std::move(context);
  cx.notify();
}

fw::AnyElement ChapterRowView::render(fw::Window& window, fw::Context<ChapterRowView>& cx) {
  fw::App& app = cx.app();
  services::DownloadQueueState queue;
  // Without a signal the queue stays default-constructed, and the row is drawn from its context
  // and that default state.
  if (auto signal = services::download_queue_state_signal(app)) queue = signal->get(app);
  const RowStatus status = row_status(*context, chapter_index, queue);
  return render_chapter_row(chapter_index, status, *context, window, app);
}

// Lays the row out as a link that takes the free width, followed by icon controls beside it, with
// the context menu around the whole.
fw::AnyElement render_chapter_row(std::size_t index, const RowStatus& status,
                                  const ChapterRowContext& context, fw::Window& window, fw::App& app) {
  const auto& theme = vorl::theme::current_resolved_theme(app);
  // Element ids pair a name with the manifest index, so a chapter keeps its ids when filtering or
  // sorting moves its row.
  const auto n = static_cast<std::int64_t>(index);
  const auto& chapter = context.series->manifest.chapters[index];
  const ChapterRowTexts& texts = *status.texts;
  const fw::Hsla highlight = theme.primary;

  auto badge = fw::div()
                   .h(px(30))
                   .min_w(px(44))
                   .max_w(px(96))
                   .px_(px(8))
                   .flex()
                   .flex_none()
                   .items_center()
                   .justify_center()
                   .rounded(6)
                   .font_weight(600)
                   .text_size(rems(0.75f))
                   .truncate()
                   .bg(status.current ? chapter_row_faded(highlight, 0.16f)
                                      : chapter_row_faded(theme.surface_emphasis, 0.7f))
                   .text_color(status.current ? highlight : theme.text_medium)
                   .child(fw::AnyElement(fw::text(texts.number)));
  // The minimum width of 0, repeated on the enclosing flex boxes, lets them shrink below the width
  // of their text; otherwise a long title would push the controls out instead of being truncated.
  auto title_line = fw::div().flex().items_center().gap(px(8)).min_w(px(0)).child(
      fw::AnyElement(fw::div()
                         .truncate()
                         .min_w(px(0))
                         .font_weight(status.read ? 400 : 500)
                         .text_color(status.read ? theme.text_muted : theme.text_strong)
                         .child(fw::AnyElement(fw::text(texts.title)))));
  if (status.current) {
    title_line = take(std::move(title_line).child(fw::AnyElement(
        fw::div()
            .flex_none()
            .px_(px(6))
            .rounded(4)
            .text_size(rems(0.75f))
            .font_weight(500)
            .bg(chapter_row_faded(highlight, 0.14f))
            .text_color(highlight)
            .child(fw::AnyElement(fw::text("Reading"))))));
  }
  auto texts_column = fw::div()
                          .flex()
                          .flex_col()
                          .min_w(px(0))
                          .flex_1()
                          .child(fw::AnyElement(std::move(title_line)))
                          .child(fw::AnyElement(fw::div()
                                                    .truncate()
                                                    .text_size(rems(0.75f))
                                                    .text_color(theme.text_muted)
                                                    .child(fw::AnyElement(fw::text(texts.meta)))));
  auto open_content = fw::div()
                          .flex()
                          .items_center()
                          .gap(px(12))
                          .min_w(px(0))
                          .flex_1()
                          .h_full()
                          .child(fw::AnyElement(std::move(badge)))
                          .child(fw::AnyElement(std::move(texts_column)));
  // The link covers the badge and the texts but not the icon controls, so that pressing a control
  // does not also open the reader.
  auto open = vorl::components::LinkBase(fw::ElementId("chapter-open", n),
                                         fw::AnyElement(std::move(open_content)))
                  .with_target(reader_route_path(context.source, context.manga, chapter.id.text,
                                                 std::nullopt))
                  .with_label(fmt::format("Read {}", texts.title))
                  .render(window, app);

  // The height must equal the row_height given to the virtual list, which places rows by that
  // number without measuring them.
  auto row = fw::div()
                 .id(fw::ElementId("chapter-row", n))
                 .w_full()
                 .h(px(kChapterRowHeight))
                 .flex()
                 .items_center()
                 .gap(px(8))
                 .px_(px(12))
                 .child(fw::AnyElement(
                     fw::div().flex().flex_1().min_w(px(0)).h_full().child(std::move(open))));
  // While the series has an offline reason, chapters that are not fully downloaded are faded and
  // downloaded ones keep full strength.
  if (status.notice && status.download != records::DownloadStatus::Complete) {
    row = take(std::move(row).opacity(0.55f));
  }
  if (status.current) row = take(std::move(row).bg(chapter_row_faded(highlight, 0.07f)));

  // Chapters of the "local" source get no download control; the read toggle below is drawn for
  // them too.
  if (context.source != "local") {
    const services::ChapterKey key{context.source, context.manga, chapter.id.text};
    auto enqueue = [key](fw::App& a) { services::download_chapter(a, key); };
    // The order of the tests decides which control wins. A completed download comes before the
    // queue, and the queue before a paused or failed record, so a failed chapter that is queued
    // again shows as waiting and offers no second resume.
    if (status.download == records::DownloadStatus::Complete) {
      row = take(std::move(row).child(row_icon_control(
          fw::ElementId("chapter-downloaded", n), "i-lucide-hard-drive-download", theme.success,
          fmt::format("{} is downloaded", texts.title), {}, window, app)));
    } else if (status.queued) {
      row = take(std::move(row).child(row_icon_control(fw::ElementId("chapter-queued", n),
                                                  "i-lucide-loader-circle", theme.text_muted,
                                                  std::nullopt, {}, window, app)));
    } else if (status.download == records::DownloadStatus::Paused ||
               status.download == records::DownloadStatus::Failed) {
      row = take(std::move(row).child(row_icon_control(
          fw::ElementId("chapter-download", n), "i-lucide-rotate-cw", theme.text_muted,
          fmt::format("Resume the download of {}", texts.title), enqueue, window, app)));
    } else {
      row = take(std::move(row).child(row_icon_control(
          fw::ElementId("chapter-download", n), "i-lucide-download", theme.text_muted,
          fmt::format("Download {}", texts.title), enqueue, window, app)));
    }
  }
  auto mark = context.mark_read;
  // The target value is fixed when the row is drawn. A second click before the new state arrives
  // therefore repeats the same mark instead of undoing it.
  row = take(std::move(row).child(row_icon_control(
      fw::ElementId("chapter-read", n), status.read ? "i-lucide-circle-check" : "i-lucide-circle",
      status.read ? theme.success : theme.text_muted,
      (status.read ? "Mark " + texts.title + " unread" : "Mark " + texts.title + " read"),
      [mark, id = chapter.id, read = !status.read](fw::App& a) { (*mark)({id}, read, a); },
      window, app)));

  return vorl::components::ContextMenu(fw::ElementId("chapter-menu", n),
                                       fw::AnyElement(std::move(row)),
                                       chapter_menu_content(index, status, context))
      .render(window, app);
}

// Sets what stays the same for the list's life: which series it shows and how marks are written.
// Until the first update_chapter_list there is no input, and the list draws as an empty box.
fw::Entity<ChapterList> new_chapter_list(std::string source, std::string manga,
                                         MarkChaptersRead mark_read, fw::App& app) {
  ChapterList list;
  list.source = take(std::move(source));
  list.manga = take(std::move(manga));
  list.mark_read = take(std::move(mark_read));
  return app.new_entity<ChapterList>(std::move(list));
}

// Takes new inputs and returns whether they differed from the current ones. `visible` holds
// indices into this `series`; an index past its chapters would panic when that row is drawn.
bool update_chapter_list(ChapterList& list, fw::Context<ChapterList>& cx, SeriesData series,
                         StateData state, VisibleRows visible) {
  if (list.current && list.current->series == series && list.current->state == state &&
      list.current->visible == visible) {
    return false;
  }
  // The texts depend on the series and the clock, so a new read state or filter reuses them. One
  // `now` serves the whole pass, so the rows are worked out against the same moment and keep it
  // until the series changes.
  if (list.texts_of != series || !list.texts) {
    auto built = std::make_shared<std::vector<ChapterRowTexts>>();
    const std::int64_t now = chapter_list_now(cx.app());
    built->reserve(series->manifest.chapters.size());
    for (const auto& chapter : series->manifest.chapters) {
      built->push_back(chapter_row_texts(chapter, now));
    }
    list.texts = std::move(built);
    list.texts_of = series;
    ++list.texts_built;
  }
  // Comes after the texts, because the context takes list.texts. When only `visible` changed, this
  // step is skipped and the existing rows need no update.
  if (!list.context || list.context->series != series || list.context->state != state) {
    // Entry k is the number of read chapters among the first k. The leading 0 gives n + 1 entries
    // for n chapters, so the menu can look up index + 1 even for the last one.
    auto read_before = std::make_shared<std::vector<std::uint32_t>>();
    read_before->reserve(series->manifest.chapters.size() + 1);
    read_before->push_back(0);
    for (const auto& chapter : series->manifest.chapters) {
      read_before->push_back(read_before->back() + (state->read.contains(chapter.id) ? 1 : 0));
    }
    auto context = std::make_shared<const ChapterRowContext>(ChapterRowContext{
        list.source, list.manga, series, state, list.texts, list.mark_read, std::move(read_before)});
    list.context = context;
    // Cached rows hold the context they were made with, and the row factory does not run for them
    // again, so the new one has to be handed to them here.
    for (auto& [index, view] : list.rows->views) {
      view.update(cx.app(), [&](ChapterRowView& row, fw::Context<ChapterRowView>& row_cx) {
        set_row_context(row, row_cx, context);
      });
    }
  }
  // The arguments are moved from here, so this must follow the steps that read them.
  list.current = ChapterList::Input{std::move(series), std::move(state), std::move(visible)};
  cx.notify();
  return true;
}

std::uint64_t chapter_row_views_made() { return row_views_made; }

// The stored height is the head plus the chapter toolbar, so `header` has to fill both: a head of
// 200 px reserves 200 + kChapterToolbarHeight. No notification is sent, so the caller sees to the
// redraw.
void set_chapter_list_header(ChapterList& list, float head_height, fw::AnyView header) {
  list.header = std::make_pair(head_height + kChapterToolbarHeight, std::move(header));
}

void clear_chapter_list_header(ChapterList& list) { list.header.reset(); }

// Forces the view to the height the list is told; flex_none keeps the box from being squeezed,
// which would leave a gap above the first row.
fw::AnyElement fixed_height_header(fw::AnyView view, float height) {
  return fw::AnyElement(fw::div().w_full().h(px(height)).flex_none().child(
      std::move(view).into_element()));
}

fw::AnyElement ChapterList::render(fw::Window& window, fw::Context<ChapterList>& cx) {
  if (!current) return fw::AnyElement(fw::div());
  vorl::components::VirtualList<std::size_t, ChapterRowView> list;
  list.id = "series-chapters";
  list.cache = rows;
  list.count = current->visible->size();
  list.row_height = kChapterRowHeight;
  list.scroll_handle = scroll;
  list.style.width = percent(100);
  list.style.height = percent(100);
  // A local copy for the callbacks below, so that key and row read the same list of indices even
  // if `current` is replaced while they are held.
  auto visible = current->visible;
  // Keyed by chapter, not position: with visible rows 4, 2, 0 the key at position 1 is 2. A cached
  // view thus stays with its chapter when the order or filter changes.
  list.key = std::make_shared<std::function<std::size_t(std::size_t)>>(
      [visible](std::size_t i) { return (*visible)[i]; });
  // Makes the view for a row that has none cached, starting with the current context; later
  // contexts reach it through update_chapter_list.
  list.row = std::make_shared<std::function<ChapterRowView(std::size_t, fw::Context<ChapterRowView>&)>>(
      [visible, context = context](std::size_t i, fw::Context<ChapterRowView>&) {
        ++row_views_made;
        return ChapterRowView{(*visible)[i], context};
      });
  // The element is made anew at each call from a copy of the view, because into_element consumes
  // the view it is called on.
  if (header) {
    list.header = std::make_pair(
        header->first,
        std::make_shared<std::function<fw::AnyElement()>>(
            [view = header->second] { return fw::AnyView(view).into_element(); }));
  }
  return std::move(list).render(window, cx.app());
}

}  // namespace velpra::ui::pages::series
