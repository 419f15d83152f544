// The library page's series as cards, rows and, in select mode, picks; and the panels of the
// Duplicates tab. Nothing here keeps state: every element is built from the row and the page's
// signals.

#include <fmt/format.h>

#include <chrono>
#include <utility>

#include "app/pages/library/library.h"
#include "app/pages/series/hero.h"
#include "app/routes/route_query.h"
#include "app/widgets/cards.h"
#include "app/widgets/library_status.h"
#include "app/widgets/series_link.h"
#include "framework/accessibility/accessibility.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "src/records/library_status.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/action/link.h"
#include "ui-library/components/data_display/badge.h"
#include "ui-library/components/feedback/progress.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/layout/breakpoints.h"
#include "ui-library/components/menu/root.h"
#include "ui-library/router/links.h"
#include "ui-library/theme/design.h"
#include "ui-library/use/relative_time.h"

namespace velpra::ui::pages::library {

using vorl::components::Button;
using vorl::theme::ColorRole;
using vorl::theme::ColorVariant;

namespace {

// The pick's frame and the tint layer inside it both use this radius, so their corners coincide.
constexpr float kLibraryRadius = 6;  // 0.375 rem

// One look, soft and of size 1, for the badges in the library rows' and duplicate members' meta
// lines. The card's unread badge is built apart, because it sits on the cover and uses size 0.
fw::AnyElement small_badge(std::string label, ColorRole role, fw::Window& window, fw::App& app) {
  return vorl::components::Badge{}
      .with_label(std::move(label))
      .with_variant(ColorVariant::Soft)
      .with_color(role)
      .with_size(1)
      .render(window, app);
}

// The index of the one item whose buttons may take a tab stop. The remembered index can outlast a
// filter that shortened the list, so it is clamped: active 14 with 10 shown gives 9. With nothing
// shown it returns 0, which also keeps `shown - 1` from wrapping around.
std::size_t tab_stop_index(const Library& page, std::size_t shown, fw::App& app) {
  if (shown == 0) return 0;
  return std::min(page.focus.active.get(app), shown - 1);
}

// The series' actions menu over `trigger`, ids "{menu_id}" and "{menu_id}-content".
fw::AnyElement library_card_menu(const Library& page, const std::string& menu_id, EntryPtr row,
                                 fw::AnyElement trigger, fw::Window& window, fw::App& app) {
  // The content's id is derived from the trigger's, so `menu_id` must differ for each item on the
  // page. "library-menu-3" gives "library-menu-3-content".
  auto content = vorl::components::new_menu_props_with_string_id(menu_id + "-content");
  content.min_width = 208;
  // The menu's entries take the shared pointer and not a reference to the row, as their handlers
  // can run after this render has returned.
  content.groups = series::library_entry_menu(menu_id, std::move(row), page.entry_writes);
  vorl::components::DropdownMenu menu(fw::ElementId(menu_id), std::move(trigger),
                                      std::move(content));
  // Below the trigger, flush with its end: the card's more button sits at the card's end.
  menu.align = vorl::components::FloatingAlign::End;
  return std::move(menu).render(window, app);
}

// A small button with no visible text. The empty label leaves `accessible_label` as its only name,
// so callers pass a full phrase with the series' title in it. Variant and colour stay at their
// defaults unless the caller sets them afterwards.
Button icon_button(fw::ElementId id, std::string icon, std::string label, bool tab_stop) {
  Button button = vorl::components::new_button(std::move(id), "");
  button.icon = std::move(icon);
  button.accessible_label = std::move(label);
  button.size = vorl::components::ButtonSize::Sm;
  button.tab_stop = tab_stop;
  return button;
}

// Needs `row.progress` to be set, since it is dereferenced without a check. The callers test it
// before they build a continue button. The page in the route comes from `continue_page`, which
// counts from one.
vorl::router::LinkTarget continue_target(const records::LibraryEntry& row) {
  return vorl::router::LinkTarget(
      reader_route_path(row.manga.attribution.source.text, row.manga.id.text,
                        row.progress->chapter_id.text, continue_page(*row.progress)));
}

// Source and id go into the route together, as the same id may occur under two sources.
vorl::router::LinkTarget series_target(const records::Manga& manga) {
  return vorl::router::LinkTarget(series_route_path(manga.attribution.source.text, manga.id.text));
}

// Whole seconds since the epoch, rounded down. A clock set before 1970 gives 0 and not a negative
// time.
std::int64_t library_now_unix(const fw::App& app) {
  const auto s = std::chrono::floor<std::chrono::seconds>(app.wall_now().time_since_epoch());
  return std::max<std::int64_t>(0, s.count());
}

}  // namespace

// Two frames share one target here: the clickable frame around the content, and the roving frame
// around that. `index` and `shown` are the item's place among the visible ones, which is what the
// shared focus state counts in, and not its position in the full library.
fw::AnyElement library_card_link(const Library& page, fw::ElementId id, std::size_t index,
                                 std::size_t shown, const records::LibraryEntry& row,
                                 fw::AnyElement content, fw::Window& window, fw::App& app) {
  std::vector<fw::AnyElement> children;
  children.push_back(std::move(content));
  // Copied into the inner frame first and moved into the outer one last. Moving it at the first
  // use would leave the outer frame with an emptied target.
  vorl::router::LinkTarget opens = series_target(row.manga);
  auto link = widgets::clickable_card_frame(std::move(id), opens, std::move(children), std::nullopt,
                                            window, app);
  // The roving frame around the link is the card's node: the link named by the title.
  return widgets::roving_focus_card(page.focus, index, shown, std::move(link), row.manga.title,
                                    std::move(opens), window, app);
}

// The select mode form of both cards and rows: the caller's finished content under a tint layer
// and a check box. There is no link in it, so a press changes the selection and does not open the
// series. `card_form` only decides where the box is placed.
fw::AnyElement render_library_pick(const Library& page, std::size_t index, std::size_t shown,
                                   const records::LibraryEntry& row, fw::AnyElement content,
                                   bool card_form, fw::Window& window, fw::App& app) {
  const auto& theme = vorl::theme::current_resolved_theme(app);
  // Looked up below and later moved into `toggle`, so the `picked` test has to stay ahead of that
  // move.
  std::string key = selection_key(row.manga);
  const bool picked =
      page.selection.with(app, [&](const Selection& selected) { return selected.contains(key); });
  // The checkbox node describes the whole card, and its checked state is taken from the same
  // `picked` value as the drawing, so what is announced and what is shown agree.
  fw::accessibility::Properties node;
  node.role = fw::accessibility::Role::Checkbox;
  node.name = "Select " + row.manga.title;
  node.checked = picked ? fw::accessibility::Toggle::True : fw::accessibility::Toggle::False;
  // The layer is added whether or not the item is picked. Without a pick it has neither border nor
  // fill, and since it is absolute the content keeps its size when the state changes.
  auto layer = fw::div().absolute().inset(fw::px(0)).rounded(kLibraryRadius);
  if (picked) {
    fw::Hsla tint = theme.primary;
    // Scales the theme's own alpha instead of replacing it, so an opaque primary becomes 0.12 and
    // a half transparent one 0.06. The content stays readable beneath.
    tint.a *= 0.12f;
    layer.border(2).border_color(theme.primary).bg(tint);
  }
  // The box is drawn in both states. Its shadow and, when unpicked, its surface fill set it off
  // from whatever cover lies behind it.
  auto box = fw::div()
                 .size(fw::layout::rems(1.25f))
                 .rounded(4)
                 .border(1)
                 .flex()
                 .items_center()
                 .justify_center()
                 .shadow({fw::BoxShadow{.blur = 2, .color = fw::Hsla{0, 0, 0, 0.2f}}});
  if (picked) {
    box.bg(theme.primary)
        .border_color(theme.primary)
        .child(vorl::components::Icon("i-lucide-check")
                   .size(14)
                   .color(theme.text_inverse)
                   .render(window, app));
  } else {
    box.bg(theme.surface).border_color(theme.line_strong);
  }
  auto check = fw::div().absolute();
  // On a card the box sits in the top left corner. In a row the wrapper is pinned to top and
  // bottom so that it takes the full height, and centring the item then puts the box halfway down
  // at the right end.
  if (card_form) {
    check.top(fw::layout::rems(0.5f)).left(fw::layout::rems(0.5f));
  } else {
    check.top(fw::px(0)).bottom(fw::px(0)).right(fw::layout::rems(0.75f)).flex().items_center();
  }
  // Flips one key on a copy of the selection and writes the whole set back. `erase` returns 0 when
  // the key was absent, and only then is it inserted. The state is read at the time of the press,
  // so a closure from an older render does not undo picks made since. The closure owns its key and
  // signal and needs nothing from this call's stack.
  auto toggle = [selection = page.selection, key = std::move(key)](fw::App& a) {
    Selection next = selection.get_untracked(a);
    if (!next.erase(key)) next.insert(key);
    selection.set(std::move(next), a);
  };
  // Child order is paint order: content, then tint, then check box, so the box is never tinted.
  // `relative` makes this frame the origin for the two absolute children. The click handler holds
  // a copy of `toggle`, because the original is moved into the roving frame below.
  auto pick =
      fw::div()
          .id(fw::ElementId(fw::StaticText("library-pick"), static_cast<std::int64_t>(index)))
          .relative()
          .rounded(kLibraryRadius)
          .cursor(fw::Cursor::PointingHand)
          .on_click([toggle](const fw::ClickEvent&, fw::Window&, fw::App& a) { toggle(a); })
          .child(std::move(content))
          .child(fw::AnyElement(std::move(layer)))
          .child(fw::AnyElement(std::move(check).child(fw::AnyElement(std::move(box)))));
  return widgets::roving_toggle_card(page.focus, index, shown, fw::AnyElement(std::move(pick)),
                                     std::move(node), std::move(toggle), window, app);
}

// Builds the column of cover and title first, as both modes show it, then either hands it to the
// pick or wraps it in the link and lays badges and buttons over it. `width` is in pixels and fixes
// the card's size.
fw::AnyElement render_library_card(const Library& page, std::size_t index, std::size_t shown,
                                   const EntryPtr& entry, float width, fw::Window& window,
                                   fw::App& app) {
  // A plain reference for reading during this call. The menu gets `entry` itself, which shares
  // ownership.
  const records::LibraryEntry& row = *entry;
  const auto& theme = vorl::theme::current_resolved_theme(app);
  const auto i = static_cast<std::int64_t>(index);
  const auto progress = library_progress(row);
  // The cover comes from the covers service, as the row's does: it reads local series' covers
  // from their files and remembers which covers failed, for the covers notice.
  // Only what the card's column draws: the title and the cover file.
  widgets::SeriesLinkData card;
  card.title = row.manga.title;
  card.cover = widgets::cover_origin(row.manga.cover, app);
  // The reading progress is a bar along the cover's bottom edge.
  fw::AnyElement content(widgets::series_card_column(
      card, std::string(records::status_label(row.status)), width, window, app, progress));
  // Returns before badges, menu and continue button are made, so in select mode the card has a
  // single action. The column was moved away here and must not be used after this branch.
  if (page.select_mode.get(app)) {
    return render_library_pick(page, index, shown, row, std::move(content), true, window, app);
  }
  // Only the active card's buttons join the tab order. Otherwise Tab would have to step through
  // the buttons of every card in the grid before leaving it.
  const bool tab_stop = tab_stop_index(page, shown, app) == index;
  const bool responsive = vorl::components::touch_layout(app);
  // As wide as its body: the line then lays it out without measuring its content first.
  auto root = fw::div().relative().flex_none().w(fw::px(width));
  // Added first so that badges and actions, added later, paint above it.
  root.child(library_card_link(page, fw::ElementId(fw::StaticText("library-card"), i), index, shown,
                               row, std::move(content), window, app));

  auto badges = fw::div()
                    .absolute()
                    .top(fw::layout::rems(0.375f))
                    .left(fw::layout::rems(0.375f))
                    .flex()
                    .flex_row()
                    .items_center()
                    .gap(fw::layout::rems(0.25f));
  // Badges keep the order pin, heart, unread count, and those that do not apply leave no gap. With
  // none of them the strip is still added, but it is empty.
  if (row.pinned) {
    badges.child(vorl::components::Icon("i-lucide-pin")
                     .size(14)
                     .color(theme.text_inverse)
                     .render(window, app));
  }
  if (row.favorite) {
    badges.child(
        vorl::components::Icon("i-lucide-heart").size(14).color(theme.error).render(window, app));
  }
  // Zero unread chapters draw no badge at all, rather than a "0".
  if (const auto unread = unread_count(row); unread > 0) {
    badges.child(vorl::components::Badge{}
                     .with_label(std::to_string(unread))
                     .with_color(ColorRole::Primary)
                     .with_size(0)
                     .render(window, app));
  }
  root.child(fw::AnyElement(std::move(badges)));

  // The buttons lie over the card's link: a press on them is theirs alone (with the card also
  // hearing it, a click on Continue or on the menu opened the series page). Wheels pass.
  auto actions = fw::div()
                     .block_mouse_except_scroll()
                     .absolute()
                     .top(fw::layout::rems(0.375f))
                     .right(fw::layout::rems(0.375f))
                     .flex()
                     .flex_row()
                     .gap(fw::layout::rems(0.25f));
  // Called at most once per card, since the two uses below test `responsive` in opposite ways.
  // Both uses also test `row.progress` first, which `continue_target` depends on. Capturing by
  // reference is fine as the lambda is never stored.
  const auto continue_button = [&] {
    Button button = icon_button(fw::ElementId(fw::StaticText("library-continue"), i),
                                "i-lucide-play", "Continue " + row.manga.title, tab_stop);
    button.link_target = continue_target(row);
    return std::move(button).render(window, app);
  };
  if (!responsive && row.progress) actions.child(continue_button());
  // The menu's trigger, present whether or not the series was ever read. Its id is built from the
  // index, like the other ids of this card.
  Button more = icon_button(fw::ElementId(fw::StaticText("library-more"), i), "i-lucide-ellipsis",
                            "Actions for " + row.manga.title, tab_stop);
  more.variant = ColorVariant::Soft;
  more.variant_set = true;
  more.color = ColorRole::Neutral;
  more.color_set = true;
  actions.child(library_card_menu(page, fmt::format("library-menu-{}", index), entry,
                                  std::move(more).render(window, app), window, app));
  root.child(fw::AnyElement(std::move(actions)));
  // In the touch layout the continue button moves from the top strip to the bottom right of a
  // frame 1.5 times as high as it is wide: a card 160 wide gets a frame 240 high. Only the small
  // wrapper around the button blocks the mouse, so presses elsewhere in the frame still reach the
  // link.
  if (responsive && row.progress) {
    root.child(fw::AnyElement(fw::div()
                                  .absolute()
                                  .top(fw::px(0))
                                  .left(fw::px(0))
                                  .w(fw::px(width))
                                  .h(fw::px(width * 1.5f))
                                  .p(fw::layout::rems(0.375f))
                                  .flex()
                                  .items_end()
                                  .justify_end()
                                  .child(fw::AnyElement(fw::div().block_mouse_except_scroll().child(
                                      continue_button())))));
  }
  return fw::AnyElement(std::move(root));
}

// The list form of an entry: cover, title line, meta line and an optional progress bar, then the
// buttons. As with the card, the content is built once and goes either into a pick or into a link.
fw::AnyElement render_library_row(const Library& page, std::size_t index, std::size_t shown,
                                  const EntryPtr& entry, fw::Window& window, fw::App& app) {
  const records::LibraryEntry& row = *entry;
  const auto& theme = vorl::theme::current_resolved_theme(app);
  const auto i = static_cast<std::int64_t>(index);
  const auto& manga = row.manga;
  // The zero minimum width on the line and on the title lets both shrink below the text's natural
  // width. Without it a long title would push the icons and buttons out of the row and not be
  // truncated.
  auto title_line = fw::div().flex().flex_row().items_center().gap(fw::px(6)).min_w(fw::px(0));
  title_line.child(fw::AnyElement(fw::div().font_weight(500).truncate().min_w(fw::px(0)).child(
      fw::AnyElement(fw::text(manga.title)))));
  if (row.pinned) {
    title_line.child(vorl::components::Icon("i-lucide-pin")
                         .size(14)
                         .color(theme.text_muted)
                         .render(window, app));
  }
  if (row.favorite) {
    title_line.child(
        vorl::components::Icon("i-lucide-heart").size(14).color(theme.error).render(window, app));
  }
  auto meta = fw::div().flex().flex_row().flex_wrap().items_center().gap(fw::layout::rems(0.5f));
  meta.child(small_badge(std::string(records::status_label(row.status)),
                         widgets::library_status_role(row.status), window, app));
  // `unread_badge` gives no value when nothing is unread, so the badge is left out in that case.
  if (auto unread = unread_badge(row))
    meta.child(small_badge(*unread, ColorRole::Primary, window, app));
  meta.child(small_badge(manga.attribution.source_name, ColorRole::Neutral, window, app));
  // Left out for a series that was never read. A time ahead of the local clock, say read at 1060
  // while now is 1000, counts as 0 seconds ago and not as minus 60.
  if (row.last_read_at_unix) {
    const auto ago = std::max<std::int64_t>(0, library_now_unix(app) - *row.last_read_at_unix);
    meta.child(
        fw::AnyElement(fw::div()
                           .text_size(fw::layout::rems(0.75f))
                           .text_color(theme.text_muted)
                           .child(fw::text("Read " + vorl::use::format_relative_time(ago).str()))));
  }
  auto content = fw::div().flex().flex_row().items_center().gap(fw::layout::rems(0.75f)).w_full();
  content.child(series::cover_image(manga.cover, 40, window, app));
  content.child(fw::AnyElement(fw::div()
                                   .flex()
                                   .flex_col()
                                   .flex_1()
                                   .min_w(fw::px(0))
                                   .gap(fw::px(4))
                                   .child(fw::AnyElement(std::move(title_line)))
                                   .child(fw::AnyElement(std::move(meta)))));
  // The fraction from `library_progress` becomes a percentage for the bar: 0.325 gives 32.5. No
  // known progress means no bar, which differs from a bar at 0. The fixed width without shrinking
  // keeps the bars of different rows equally long.
  if (const auto progress = library_progress(row)) {
    vorl::components::Progress bar(fw::ElementId(fw::StaticText("library-progress"), i));
    bar.value = *progress * 100.0f;
    content.child(fw::AnyElement(
        fw::div().w(fw::px(120)).flex_none().child(std::move(bar).render(window, app))));
  }
  // The wide right padding makes room for the check box: 0.75 rem offset plus 1.25 rem box takes 2
  // rem, and 0.5 rem is left before the content. Changing either size in `render_library_pick`
  // means changing this padding too.
  if (page.select_mode.get(app)) {
    return render_library_pick(
        page, index, shown, row,
        fw::AnyElement(std::move(content).p(fw::layout::rems(0.5f)).pr(fw::layout::rems(2.5f))),
        false, window, app);
  }
  const bool tab_stop = tab_stop_index(page, shown, app) == index;
  auto line = fw::div().flex().flex_row().items_center().gap(fw::layout::rems(0.5f)).w_full();
  // The link takes the width the buttons leave. The buttons are its siblings and do not lie over
  // it as on the card, so they need no mouse blocking here.
  line.child(fw::AnyElement(fw::div().flex_1().min_w(fw::px(0)).child(library_card_link(
      page, fw::ElementId(fw::StaticText("library-row"), i), index, shown, row,
      fw::AnyElement(std::move(content).p(fw::layout::rems(0.5f))), window, app))));
  // Unlike the card, the row shows this button in the same place in both layouts, and with its
  // text. The accessible label adds the title, as otherwise the buttons of all rows would share
  // one name.
  if (row.progress) {
    Button resume = vorl::components::new_button(
        fw::ElementId(fw::StaticText("library-row-continue"), i), "Continue");
    resume.icon = "i-lucide-play";
    resume.accessible_label = "Continue " + manga.title;
    resume.variant = ColorVariant::Soft;
    resume.variant_set = true;
    resume.size = vorl::components::ButtonSize::Sm;
    resume.tab_stop = tab_stop;
    resume.link_target = continue_target(row);
    line.child(std::move(resume).render(window, app));
  }
  // Ids here start with "library-row" while the card's do not, so a card and a row of the same
  // index never share a button or menu id.
  Button more = icon_button(fw::ElementId(fw::StaticText("library-row-more"), i),
                            "i-lucide-ellipsis-vertical", "Actions for " + manga.title, tab_stop);
  more.variant = ColorVariant::Ghost;
  more.variant_set = true;
  more.color = ColorRole::Neutral;
  more.color_set = true;
  line.child(library_card_menu(page, fmt::format("library-row-menu-{}", index), entry,
                               std::move(more).render(window, app), window, app));
  return fw::AnyElement(std::move(line));
}

namespace {

// The move buttons of entry `e` (element number `m`): one for every other copy in the group.
std::vector<fw::AnyElement> duplicate_move_items(const Library& page,
                                                 const std::vector<records::LibraryEntry>& group,
                                                 const records::LibraryEntry& e, std::int64_t m,
                                                 fw::Window& window, fw::App& app) {
  std::vector<fw::AnyElement> items;
  std::int64_t k = 0;
  for (const auto& other : group) {
    // Compared by series reference and not by address, so the entry itself is skipped even though
    // `e` and `other` come from the same group.
    if (records::series_ref(other.manga) == records::series_ref(e.manga)) continue;
    // `k` counts the buttons made, not the copies walked, so it has no gap where the entry was
    // skipped. With `m` 203 the numbers run 20300, 20301 and on. They stay apart from the next
    // entry's, which start at 20400, as long as one entry has at most 100 buttons.
    Button move = vorl::components::new_button(fw::ElementId("duplicates-move", k + 100 * m),
                                               "Move to " + other.manga.attribution.source_name);
    move.icon = "i-lucide-arrow-right-left";
    // Names both ends of the move, because the visible text gives only the target and several
    // entries can offer the same one.
    move.accessible_label =
        fmt::format("Move {} from {} to {}", e.manga.title, e.manga.attribution.source_name,
                    other.manga.attribution.source_name);
    move.size = vorl::components::ButtonSize::Xs;
    move.variant = ColorVariant::Soft;
    move.variant_set = true;
    move.color = ColorRole::Neutral;
    move.color_set = true;
    // Both series are copied into the handler, since `e` and `other` are references into a group
    // that may have been replaced by the time of the click. The click only opens the dialog with
    // the pair.
    move = vorl::components::button_on_click(
        std::move(move), [dialog = page.move_dialog, series = e.manga, target = other.manga](
                             const fw::ClickEvent&, fw::Window&, fw::App& a) {
          series::open_move_dialog(dialog, series, target, a);
        });
    items.push_back(std::move(move).render(window, app));
    ++k;
  }
  return items;
}

// The row of entry `j` of duplicate group `g`.
fw::AnyElement render_duplicate_member(const Library& page, std::size_t g,
                                       const DuplicateGroupPtr& shared, std::size_t j,
                                       fw::Window& window, fw::App& app) {
  const auto& theme = vorl::theme::current_resolved_theme(app);
  const auto& e = (*shared)[j];
  // One number for group and entry, used in all ids of this row: group 2, entry 3 gives 203. The
  // entry's index has to stay below 100, or it would run into the numbers of the next group.
  const auto m = static_cast<std::int64_t>(100 * g + j);
  Button open = vorl::components::new_button(fw::ElementId("duplicates-open", m), e.manga.title);
  // The visible text is the title alone, which the copies in a group tend to share, so the source
  // is added for assistive technology.
  open.accessible_label =
      fmt::format("Open {} on {}", e.manga.title, e.manga.attribution.source_name);
  open.variant = ColorVariant::Link;
  open.variant_set = true;
  open.link_target = series_target(e.manga);
  // The tab stop is fixed to true because these rows are not placed in a roving frame. Each button
  // must be reachable with Tab by itself.
  Button more = icon_button(
      fw::ElementId("duplicates-more", m), "i-lucide-ellipsis",
      fmt::format("Actions for {} on {}", e.manga.title, e.manga.attribution.source_name), true);
  more.variant = ColorVariant::Ghost;
  more.variant_set = true;
  more.color = ColorRole::Neutral;
  more.color_set = true;
  auto meta = fw::div()
                  .flex()
                  .flex_row()
                  .flex_wrap()
                  .items_center()
                  .gap(fw::layout::rems(0.5f))
                  .text_size(fw::layout::rems(0.75f));
  meta.child(small_badge(e.manga.attribution.source_name, ColorRole::Neutral, window, app));
  meta.child(small_badge(std::string(records::status_label(e.status)),
                         widgets::library_status_role(e.status), window, app));
  // Without chapter counts the text is left out, rather than claiming "0 of 0 read".
  if (e.chapters) {
    meta.child(fw::AnyElement(
        fw::div()
            .text_color(theme.text_muted)
            .child(fw::text(fmt::format("{} of {} read", e.chapters->read, e.chapters->total)))));
  }
  // Wraps onto more lines, as a group of n different copies gives each entry n - 1 buttons. A
  // group with a single series leaves this line empty.
  auto moves = fw::div().flex().flex_row().flex_wrap().gap(fw::layout::rems(0.5f));
  for (auto& item : duplicate_move_items(page, *shared, e, m, window, app))
    moves.child(std::move(item));
  // The menu wants a pointer to one entry, but the entries live inside the group's vector.
  // `EntryPtr(shared, &e)` points at the entry while sharing ownership of the whole group, so the
  // entry stays valid for the menu without being copied.
  auto column = fw::div()
                    .flex()
                    .flex_col()
                    .flex_1()
                    .min_w(fw::px(0))
                    .gap(fw::layout::rems(0.375f))
                    .child(fw::AnyElement(
                        fw::div()
                            .flex()
                            .flex_row()
                            .items_start()
                            .justify_between()
                            .child(std::move(open).render(window, app))
                            .child(library_card_menu(
                                page, fmt::format("duplicates-menu-{}", m), EntryPtr(shared, &e),
                                std::move(more).render(window, app), window, app))))
                    .child(fw::AnyElement(std::move(meta)))
                    .child(fw::AnyElement(std::move(moves)));
  return fw::AnyElement(fw::div()
                            .flex()
                            .flex_row()
                            .items_start()
                            .gap(fw::layout::rems(0.75f))
                            .p(fw::layout::rems(0.5f))
                            .child(series::cover_image(e.manga.cover, 48, window, app))
                            .child(fw::AnyElement(std::move(column))));
}

}  // namespace

// Draws one group as a panel with a header and a row for each entry. `g` is the group's place on
// the tab and feeds the ids of everything inside. The group is passed on as the shared pointer,
// since the rows' menus need to keep it alive.
fw::AnyElement render_duplicate_group(const Library& page, std::size_t g,
                                      const DuplicateGroupPtr& shared, fw::Window& window,
                                      fw::App& app) {
  const std::vector<records::LibraryEntry>& group = *shared;
  const auto& theme = vorl::theme::current_resolved_theme(app);
  auto panel = fw::div()
                   .flex()
                   .flex_col()
                   .gap(fw::px(4))
                   .p(fw::layout::rems(0.75f))
                   .border(1)
                   .border_color(theme.line)
                   .rounded(8)
                   .w_full();
  Button dismiss = vorl::components::new_button(
      fw::ElementId("duplicates-dismiss", static_cast<std::int64_t>(g)), "Not the same");
  dismiss.icon = "i-lucide-split";
  dismiss.size = vorl::components::ButtonSize::Sm;
  dismiss.variant = ColorVariant::Outline;
  dismiss.variant_set = true;
  dismiss.color = ColorRole::Neutral;
  dismiss.color_set = true;
  // `front` on an empty vector is undefined, so an empty group keeps the button's plain text as
  // its name.
  if (!group.empty())
    dismiss.accessible_label = group.front().manga.title + ": not the same series";
  // The dismissal names every series of the group, collected now and owned by the click handler,
  // so it concerns the group as it was drawn.
  data::SeriesList keys;
  for (const auto& entry : group) keys.push_back(records::series_ref(entry.manga));
  // Pressing starts the write. If it is still running once started it is detached, because the
  // handle is a local of this handler and goes away when the handler returns.
  dismiss = vorl::components::button_on_click(
      std::move(dismiss), [write = page.dismiss_duplicate, keys = std::move(keys)](
                              const fw::ClickEvent&, fw::Window&, fw::App& a) {
        auto run = vorl::query::mutate(write, keys, a);
        if (run.valid() && !run.is_finished()) run.detach();
      });
  panel.child(fw::AnyElement(
      fw::div()
          .flex()
          .flex_row()
          .items_center()
          .justify_between()
          .child(fw::AnyElement(fw::div()
                                    .text_size(fw::layout::rems(0.75f))
                                    .line_height(fw::LineHeight{fw::LineHeight::Unit::Rem, 1})
                                    .font_weight(600)
                                    .text_color(theme.text_muted)
                                    .child(fw::text(fmt::format(
                                        "PROBABLY THE SAME \xC2\xB7 {} SOURCES", group.size())))))
          .child(std::move(dismiss).render(window, app))));
  // The entry is passed by index with the group, not by reference, so that the row can build its
  // owning pointer from both.
  for (std::size_t j = 0; j < group.size(); ++j)
    panel.child(render_duplicate_member(page, g, shared, j, window, app));
  return fw::AnyElement(std::move(panel));
}

}  // namespace velpra::ui::pages::library
