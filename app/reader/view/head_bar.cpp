/*
 * Builds the band from the reader's present state on each call: the heading, the chapter
 * navigation and the actions are made in turn, then arranged in one or two rows by the width
 * class. Titles, bookmarks, read marks and download records come from the reader's two queries;
 * either query may be missing or have no data yet, and the code checks for both. Buttons and menu
 * items hold the reader weakly and pass the work on to actions of other reader modules, while
 * menus and dialogs open through signals kept on the reader.
 */
#include "app/reader/view/head_bar.h"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <unordered_set>
#include <utility>

#include "app/reader/actions.h"
#include "app/reader/keys.h"
#include "app/reader/labels.h"
#include "app/reader/marks.h"
#include "app/reader/navigation.h"
#include "app/reader/pointer.h"
#include "app/reader/settings/panel.h"
#include "app/reader/timers.h"
#include "app/reader/view/display_popover.h"
#include "app/reader/view/floating_bar.h"
#include "app/services/download_queue_state.h"
#include "base/text/white_space.h"
#include "framework/element/text.h"
#include "src/archives/local_series.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/layout/breakpoints.h"
#include "ui-library/components/menu/root.h"
#include "ui-library/components/overlay/tooltip.h"
#include "ui-library/components/select/select.h"
#include "ui-library/router/router.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::reader {

namespace {

namespace c = vorl::components;

fw::LineHeight head_line(float rem) { return {fw::LineHeight::Unit::Rem, rem}; }

fw::Hsla head_alpha(fw::Hsla colour, float share) {
  colour.a *= share;
  return colour;
}

// Null without data. The pointer is borrowed, so the caller has to keep its shared pointer for as
// long as it uses the result.
const records::Series* loaded_series(const std::shared_ptr<const records::Series>& data) {
  return data.get();
}

// The handler outlives this render, so it owns the action and holds the reader weakly. The result
// of the update is dropped, because a reader that is gone by then leaves nothing to do.
c::MenuItem reader_menu_item(std::string id, std::string label, std::string icon,
                             fw::WeakEntity<Reader> weak, ReaderAction action) {
  c::MenuItem item = c::menu_item(std::move(label), std::move(id));
  item.icon = std::move(icon);
  item.on_select = [weak, action = std::move(action)](const std::string&, fw::Window& window,
                                                      fw::App& app) {
    static_cast<void>(weak.update(app, [&](Reader& r, fw::Context<Reader>& cx) {
      action(r, window, cx);
    }));
  };
  return item;
}

// The tick is a snapshot of `checked`. Selecting the item only runs the action; the new state
// shows once the menu is built again from the reader.
c::MenuItem reader_menu_checkbox(std::string id, std::string label, bool checked,
                                 fw::WeakEntity<Reader> weak, ReaderAction action) {
  c::MenuItem item = c::menu_checkbox_item(std::move(label), checked, std::move(id));
  item.on_select = [weak, action = std::move(action)](const std::string&, fw::Window& window,
                                                      fw::App& app) {
    static_cast<void>(weak.update(app, [&](Reader& r, fw::Context<Reader>& cx) {
      action(r, window, cx);
    }));
  };
  return item;
}

// A null series leaves the title empty but keeps the bar and its close button, so there is a way
// out before the data arrives. The chapter line needs an open chapter.
fw::AnyElement heading(Reader& reader, const records::Series* series, bool narrow,
                       fw::Window& window, fw::Context<Reader>& cx) {
  const auto& theme = vorl::theme::current_resolved_theme(cx.app());
  const fw::WeakEntity<Reader> weak = cx.weak_entity();
  // The zero minimum width matters: a flex item otherwise stays at least as wide as its content,
  // and a long title would push the other groups out of the row.
  auto bar = reader_floating_bar(fw::ElementId("reader-heading"), cx)
                 .pr(fw::rems(1))
                 .flex_shrink(1)
                 .min_w(fw::px(0));
  // In the narrow band the heading fills what the actions leave of the first row. Otherwise it
  // stops at 380 px, so a long title leaves room for the navigation.
  if (narrow) {
    bar.flex_1().max_w(fw::percent(100));
  } else {
    bar.max_w(fw::px(380));
  }
  bar.child(c::button_on_click(reader_icon_button("reader-close", "i-lucide-arrow-left",
                                                  "Close the reader", {"Esc"}, cx),
                               reader_click(weak, [](Reader& r, fw::Window&,
                                                     fw::Context<Reader>& cx) {
                                 close_reader(r, cx);
                               }))
                .render(window, cx));

  // Clipped, so that a squeezed heading cuts its marks too instead of drawing them past its edge.
  auto text =
      fw::div().flex().flex_col().min_w(fw::px(0)).overflow_x_hidden().pl(fw::rems(0.25f));
  text.child(fw::AnyElement(fw::div()
                                .id("reader-title")
                                .text_size(fw::rems(0.875f))
                                .line_height(head_line(1.25f))
                                .font_weight(600)
                                .text_color(theme.text_strong)
                                .truncate()
                                .child(fw::AnyElement(
                                    fw::text(series ? series->manifest.manga.title : "")))));
  if (reader.open) {
    auto line = fw::div()
                    .id("reader-chapter-line")
                    .flex()
                    .flex_row()
                    .items_center()
                    .gap(fw::rems(0.25f))
                    .min_w(fw::px(0))
                    .text_size(fw::rems(0.75f))
                    .line_height(head_line(1))
                    .text_color(theme.text_muted);
    // Speaks for the pages on the stage: the flag belongs to the open page list, not to the
    // download records that `chapter_download_look` reads.
    const bool downloaded_mark = reader.open->page_list && reader.open->page_list->answer_flag;
    if (downloaded_mark) {
      line.child(fw::AnyElement(
          fw::div()
              .id("reader-downloaded-mark")
              .flex_none()
              .child(c::Icon("i-lucide-hard-drive-download").size(12).color(theme.success).render(
                  window, cx))));
    }
    if (reader.incognito) {
      auto mark = fw::div()
                      .id("reader-incognito")
                      .flex()
                      .flex_row()
                      .flex_none()
                      .items_center()
                      .gap(fw::rems(0.25f))
                      .font_weight(500)
                      .text_color(theme.primary)
                      .child(c::Icon("i-lucide-hat-glasses").size(12).color(theme.primary).render(
                          window, cx))
                      .child(fw::AnyElement(fw::text("Incognito \u00b7")));
      line.child(fw::AnyElement(c::register_text_tooltip(
          std::move(mark), "Incognito: this reading isn't recorded", {}, cx)));
    }
    // The part of the line that gives way: the marks before it are `flex_none`, so a tight line
    // shortens the title first.
    line.child(fw::AnyElement(fw::div().min_w(fw::px(0)).truncate().child(
        fw::AnyElement(fw::text(chapter_display_title(reader.open->chapter))))));
    text.child(fw::AnyElement(std::move(line)));
  }
  bar.child(fw::AnyElement(std::move(text)));
  return fw::AnyElement(std::move(bar));
}

// The more menu's groups are built on every call, open or not, which is how an open menu follows
// the download queue and the two toggles.
fw::AnyElement actions(Reader& reader, const ReaderSettings& settings, fw::Window& window,
                       fw::Context<Reader>& cx) {
  const fw::WeakEntity<Reader> weak = cx.weak_entity();
  const bool touch = c::touch_layout(cx.app());
  auto bar = reader_floating_bar(fw::ElementId("reader-actions"), cx).flex_shrink(0);

  const bool bookmarked = page_bookmarked(reader, cx);
  bar.child(c::button_on_click(
                reader_icon_button("reader-bookmark",
                                   bookmarked ? "i-lucide-bookmark-check" : "i-lucide-bookmark",
                                   bookmarked ? "Remove the bookmark" : "Bookmark this page",
                                   {"B"}, cx),
                reader_click(weak, [](Reader& r, fw::Window&, fw::Context<Reader>& cx) {
                  toggle_page_bookmark(r, cx);
                }))
                .render(window, cx));
  bar.child(render_reader_display_menu(reader, settings, window, cx));
  if (!touch) {
    // Asked of the window on each render, so the button also turns round when fullscreen was
    // changed from outside the reader.
    const bool full = window_fullscreen(window, cx);
    bar.child(c::button_on_click(
                  reader_icon_button("reader-fullscreen",
                                     full ? "i-lucide-minimize" : "i-lucide-maximize",
                                     full ? "Leave fullscreen" : "Fullscreen", {"F11"}, cx),
                  reader_click(weak, [](Reader&, fw::Window& w, fw::Context<Reader>& cx) {
                    toggle_window_fullscreen(w, cx);
                  }))
                  .render(window, cx));
  }
  bar.child(c::button_on_click(reader_icon_button("reader-settings", "i-lucide-settings-2",
                                                  "Reader settings", {"O"}, cx),
                               reader_click(weak, [](Reader& r, fw::Window&,
                                                     fw::Context<Reader>& cx) {
                                 r.settings_open.set(true, cx);
                               }))
                .render(window, cx));

  // The more menu.
  c::MenuGroup first = {
      reader_menu_item("reader-jump", "Go to page\u2026", "i-lucide-text-cursor-input", weak,
                       [](Reader& r, fw::Window& w, fw::Context<Reader>& cx) {
                         // Unlike `open_page_jump`, this way in also puts the focus in the page
                         // field, ready for typing.
                         r.jump_open.set(true, cx);
                         w.focus(r.jump_input.read(cx).focus_handle);
                       }),
      reader_menu_item(
          "reader-overview-open", "All pages", "i-lucide-layout-grid", weak,
          [](Reader& r, fw::Window& w, fw::Context<Reader>& cx) { open_page_overview(r, w, cx); }),
      reader_menu_item(
          "reader-shortcuts", "Keyboard shortcuts", "i-lucide-keyboard", weak,
          [](Reader& r, fw::Window&, fw::Context<Reader>& cx) { r.shortcuts_open.set(true, cx); }),
      reader_menu_item("reader-copy-link", "Copy link to this page", "i-lucide-link", weak,
                       [](Reader& r, fw::Window& w, fw::Context<Reader>& cx) {
                         copy_page_link(r, cx);
                         // Copying opens nothing that takes the focus, so it goes to the reader's
                         // root, where the reading keys work again after the menu.
                         focus_reader_root(r, w);
                       })};
  c::MenuGroup second = {
      reader_menu_checkbox("reader-rail-toggle", "Page slider", reader.page_rail_shown, weak,
                           [](Reader& r, fw::Window& w, fw::Context<Reader>& cx) {
                             toggle_page_rail(r, cx);
                             focus_reader_root(r, w);
                           }),
      reader_menu_checkbox("reader-pin-controls", "Keep the controls shown", reader.controls_pinned,
                           weak,
                           [](Reader& r, fw::Window& w, fw::Context<Reader>& cx) {
                             toggle_controls_pinned(r, cx);
                             focus_reader_root(r, w);
                           }),
      reader_menu_item("reader-distraction-free", "Distraction-free reading", "i-lucide-eye-off",
                       weak, [](Reader& r, fw::Window& w, fw::Context<Reader>& cx) {
                         toggle_distraction_free(r, cx);
                         focus_reader_root(r, w);
                       })};
  c::MenuGroup third;
  // At most one item comes out of this switch, under the same id in each case. The two that only
  // report a state are disabled; the offered one alone has a handler.
  switch (chapter_download_look(reader, cx)) {
    case ChapterDownloadLook::Absent:
      break;
    case ChapterDownloadLook::Downloaded: {
      auto item = c::menu_item("Downloaded", "reader-download");
      item.icon = "i-lucide-circle-check";
      item.disabled = true;
      third.push_back(std::move(item));
      break;
    }
    case ChapterDownloadLook::Downloading: {
      auto item = c::menu_item("Downloading\u2026", "reader-download");
      item.icon = "i-lucide-download";
      item.disabled = true;
      third.push_back(std::move(item));
      break;
    }
    case ChapterDownloadLook::Offered:
      third.push_back(reader_menu_item(
          "reader-download", "Download this chapter", "i-lucide-download", weak,
          [](Reader& r, fw::Window&, fw::Context<Reader>& cx) { download_from_reader(r, cx); }));
      break;
  }
  // Carries a route in `to` and no `on_select`, so choosing it goes through the router's links. It
  // is added whatever the switch did, so the third group is never empty.
  c::MenuItem open_series = c::menu_item("Open the series", "reader-open-series");
  open_series.icon = "i-lucide-library";
  open_series.to.emplace(series_route_path(reader.source_id, reader.manga_id));
  third.push_back(std::move(open_series));

  auto content = c::new_menu_props_with_static_id("reader-more-content");
  content.groups = {std::move(first), std::move(second), std::move(third)};
  content.min_width = 240;
  auto trigger = c::new_button("reader-more-trigger", "")
                     .with_icon("i-lucide-ellipsis")
                     .with_color(vorl::theme::ColorRole::Neutral)
                     .with_variant(vorl::theme::ColorVariant::Ghost)
                     .with_size(touch ? c::ComponentSize::Lg : c::ComponentSize::Sm);
  trigger.square = true;
  // The trigger has an icon and an empty label, so its name for assistive technology has to be
  // given here.
  trigger.accessible_label = "More";
  c::DropdownMenu menu(fw::ElementId("reader-more"), std::move(trigger).render(window, cx),
                       std::move(content));
  // The open state lives in a signal on the reader, so it outlasts this menu object, which is made
  // anew on each render, and other code can open or close the menu.
  menu.open_binding = c::signal_value_callbacks(reader.actions_menu_open);
  menu.side_offset = 8;
  bar.child(std::move(menu).render(window, cx));
  return fw::AnyElement(std::move(bar));
}

}  // namespace

// Compares chapter and page together, since the bookmarks are those of the whole series: one on a
// page of c3 must not mark the same page of c1. Until the series state has loaded the answer is
// false, and the button offers to add a bookmark.
bool page_bookmarked(const Reader& reader, fw::App& app) {
  if (!reader.open || !reader.series_state_query) return false;
  const auto state = reader.series_state_query->data(app);
  if (!state) return false;
  return std::ranges::any_of(state->bookmarks, [&](const records::PageBookmark& b) {
    return b.chapter_id == reader.open->chapter.id && b.page == reader.current_page;
  });
}

ChapterDownloadLook chapter_download_look(const Reader& reader, fw::App& app) {
  if (!reader.open || reader.source_id == archives::kLocalSourceId)
    return ChapterDownloadLook::Absent;
  const auto& chapter_id = reader.open->chapter.id;
  if (reader.series_state_query) {
    if (const auto state = reader.series_state_query->data(app)) {
      // A complete record returns before the queue is looked at, so a chapter both saved and
      // queued reads as Downloaded. A record with another status does not decide anything: the
      // queue is asked next, and without an entry there the download is offered.
      for (const auto& record : state->downloads) {
        if (record.chapter_id == chapter_id && record.status == records::DownloadStatus::Complete)
          return ChapterDownloadLook::Downloaded;
      }
    }
  }
  // An app without this signal counts as having an empty queue. Reading with `get` tracks the
  // signal, so a change of the queue redraws the menu.
  if (const auto queue = services::download_queue_state_signal(app)) {
    const services::DownloadQueueState state = queue->get(app);
    // The queue serves the whole app, so the key names the source and the series as well as the
    // chapter.
    const services::ChapterKey key{reader.source_id, reader.manga_id, chapter_id.text};
    if (services::download_queue_holds(state, key)) return ChapterDownloadLook::Downloading;
  }
  return ChapterDownloadLook::Offered;
}

std::vector<c::ListboxItem> chapter_options(const Reader& reader, fw::App& app) {
  std::vector<c::ListboxItem> options;
  if (!reader.open || !reader.series_query) return options;
  const auto series = reader.series_query->data(app);
  if (!series) return options;
  const auto& chapters = series->manifest.chapters;
  // The read marks are looked up in a copy made once for the frame.
  std::unordered_set<records::ChapterId> read;
  if (reader.series_state_query) {
    if (const auto state = reader.series_state_query->data(app)) read = state->read;
  }
  options.reserve(chapters.size());
  for (std::size_t i = 0; i < chapters.size(); ++i) {
    const records::Chapter& chapter = chapters[i];
    // The value is the chapter's index in the manifest as text, so the third chapter has "2". The
    // select's current value and `open_chapter_at` use the same index; leaving out or reordering
    // chapters here without changing them would open the wrong one.
    c::ListboxItem item(std::to_string(i), chapter_display_title(chapter));
    // A volume of "3" reads "Volume 3"; one that yields no text, such as " n/A ", leaves the
    // description unset.
    if (const auto volume = chapter_volume_text(chapter)) item.description = "Volume " + *volume;
    if (read.contains(chapter.id))
      item.leading = c::ItemLeading{c::ItemLeading::Icon{"i-lucide-check"}};
    options.push_back(std::move(item));
  }
  return options;
}

// Returns a `Div` that can still be styled, because `render_reader_head` adds a width limit and
// wrapping in the narrow band. The bar without controls takes the same path.
fw::Div render_chapter_navigation(Reader& reader, fw::Window& window, fw::Context<Reader>& cx) {
  auto bar = reader_floating_bar(fw::ElementId("reader-chapters"), cx);
  const auto series = reader.series_query ? reader.series_query->data(cx) : nullptr;
  if (!series || !reader.open) return bar;
  const fw::WeakEntity<Reader> weak = cx.weak_entity();
  const auto& theme = vorl::theme::current_resolved_theme(cx.app());

  // Stays clickable on the first chapter, where the click leaves the route unchanged.
  bar.child(c::button_on_click(reader_icon_button("reader-previous-chapter",
                                                  "i-lucide-chevron-left", "Previous chapter",
                                                  {"["}, cx),
                               reader_click(weak, [](Reader& r, fw::Window&,
                                                     fw::Context<Reader>& cx) {
                                 open_previous_chapter(r, cx);
                               }))
                .render(window, cx));

  auto chapters = c::select_menu_props(fw::ElementId("reader-chapter"));
  chapters.searchable = true;
  chapters.items = {chapter_options(reader, cx)};
  // Has to be the text that `chapter_options` gave the open chapter, or no option shows as chosen.
  chapters.value = c::SelectValues{std::to_string(reader.open->chapter_index)};
  chapters.placeholder = "Chapter";
  chapters.search_placeholder = "Find a chapter";
  chapters.width = 190;
  chapters.content_width = 320;
  chapters.size = c::ComponentSize::Sm;
  chapters.size_set = true;
  chapters.open_binding = c::signal_value_callbacks(reader.chapters_menu_open);
  chapters.on_change = std::make_shared<const c::SelectChange>(
      [weak](const c::SelectValues& values, fw::Window& window, fw::App& app) {
        // An empty choice, or a value that does not read as an index, leaves both the chapter and
        // the focus as they are.
        if (values.empty()) return;
        const auto index = choice_index(values.front());
        if (!index) return;
        static_cast<void>(weak.update(app, [&](Reader& r, fw::Context<Reader>& cx) {
          open_chapter_at(r, *index, false, cx);
          focus_reader_root(r, window);
        }));
      });
  bar.child(c::render_select(std::move(chapters), window, cx));

  bar.child(c::button_on_click(reader_icon_button("reader-next-chapter", "i-lucide-chevron-right",
                                                  "Next chapter", {"]"}, cx),
                               reader_click(weak, [](Reader& r, fw::Window&,
                                                     fw::Context<Reader>& cx) {
                                 open_next_chapter(r, cx);
                               }))
                .render(window, cx));

  const auto& groups = reader.open->chapter.groups;
  if (groups.size() > 1) {
    bar.child(fw::AnyElement(
        fw::div().id("reader-group-divider").w(fw::px(1)).h(fw::px(18)).mx(fw::rems(0.25f)).bg(
            theme.line)));
    std::vector<c::ListboxItem> options;
    for (const auto& [name, pages] : groups) {
      // The name is both value and label, so `choose_group` receives the name itself and needs no
      // index into the groups.
      c::ListboxItem item(name, name);
      item.leading = c::ItemLeading{c::ItemLeading::Icon{"i-lucide-users"}};
      options.push_back(std::move(item));
    }
    auto group = c::select_props(fw::ElementId("reader-group"));
    group.items = {std::move(options)};
    // An empty group name becomes no value at all, so the placeholder shows instead of a choice
    // that matches no option.
    group.value = reader.open->group.empty() ? c::SelectValues{}
                                             : c::SelectValues{reader.open->group};
    group.placeholder = "Group";
    group.leading_icon = "i-lucide-users";
    group.width = 150;
    group.size = c::ComponentSize::Sm;
    group.size_set = true;
    group.open_binding = c::signal_value_callbacks(reader.group_menu_open);
    group.on_change = std::make_shared<const c::SelectChange>(
        [weak](const c::SelectValues& values, fw::Window& window, fw::App& app) {
          if (values.empty()) return;
          const std::string name = values.front();
          static_cast<void>(weak.update(app, [&](Reader& r, fw::Context<Reader>& cx) {
            choose_group(r, name, cx);
            focus_reader_root(r, window);
          }));
        });
    bar.child(c::render_select(std::move(group), window, cx));
  }
  return bar;
}

fw::AnyElement render_reader_head(Reader& reader, const ReaderSettings& settings,
                                  fw::Window& window, fw::Context<Reader>& cx) {
  // Held to the end of the function, because `series` below is a raw pointer into this data and
  // `heading` reads it.
  const auto series_data = reader.series_query ? reader.series_query->data(cx) : nullptr;
  const records::Series* series = loaded_series(series_data);
  // Class 0 puts the navigation in a row of its own. With the touch layout 700 px falls in it and
  // 900 px does not; without that layout even 500 px keeps one row.
  const bool narrow = c::viewport_width_class(window, cx) == 0;
  const auto& theme = vorl::theme::current_resolved_theme(cx.app());
  const float inset = window.content_insets().top;

  // The top inset counts in both height and padding, so the background reaches the window's edge
  // while the controls start 12 px below the inset. An inset of 30 gives a padding of 42 and a
  // height of 142, or 198 when narrow. The gradient ends in the same surface colour with no alpha,
  // so it fades without changing hue.
  auto band = fw::div()
                  .id("reader-head")
                  .absolute()
                  .top(fw::px(0))
                  .left(fw::px(0))
                  .right(fw::px(0))
                  .h(fw::px(inset + (narrow ? 168.0f : 112.0f)))
                  .pt(fw::px(inset + 12))
                  .px_(fw::rems(0.75f))
                  .bg(fw::LinearGradient{.angle_degrees = 180,
                                         .from = {head_alpha(theme.surface, 0.75f), 0},
                                         .to = {head_alpha(theme.surface, 0), 1}})
                  .flex()
                  .gap(fw::rems(0.5f));
  fw::AnyElement head = heading(reader, series, narrow, window, cx);
  fw::Div navigation = render_chapter_navigation(reader, window, cx);
  // Has to happen before the bar is moved into an element below. The limit keeps it inside the
  // band, and controls that do not fit go to another line.
  if (narrow) navigation.max_w(fw::percent(100)).flex_wrap().justify_center();
  fw::AnyElement acts = actions(reader, settings, window, cx);
  // A row across the top of the band, its groups centred on one line: the hints and cards under
  // the bar start at the inset and 72 px.
  auto row =
      fw::div().w_full().flex().flex_row().items_center().gap(fw::rems(0.5f)).child(std::move(head));
  band.flex_col();
  if (!narrow) {
    // No smaller than the navigation it holds: in a tight row the heading gives way instead.
    row.child(fw::AnyElement(fw::div().flex_1().flex().justify_center().child(
            fw::AnyElement(std::move(navigation)))))
        .child(std::move(acts));
    band.child(fw::AnyElement(std::move(row)));
  } else {
    // The navigation goes under this row; the narrow band is 56 px taller than the wide one (168
    // against 112) to hold it.
    row.child(std::move(acts));
    band.items_center()
        .child(fw::AnyElement(std::move(row)))
        .child(fw::AnyElement(std::move(navigation)));
  }
  return fw::AnyElement(std::move(band));
}

}  // namespace velpra::ui::reader
