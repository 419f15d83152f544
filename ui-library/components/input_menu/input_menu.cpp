/*
 * Renders a text input with a popup list of choices, optional tags for several values and an
 * optional row that creates a new entry. A render first settles defaults, values, the open flag
 * and the search term, then turns the filtered groups into a flat row list, and publishes all this
 * as a snapshot in the keyed state. Event listeners run after the props are gone, so they hold the
 * state handle and the input handle and work from that snapshot. The control comes next and the
 * popup last, placed by the control's bounds that an earlier frame recorded.
 */
#include "ui-library/components/input_menu/input_menu.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "framework/diag/panic.h"
#include "framework/element/div.h"
#include "framework/element/layers.h"
#include "framework/element/text.h"
#include "framework/window/view.h"
#include "ui-library/components/forms/shared.h"
#include "ui-library/components/layout/scroll_area.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/listbox/avatar.h"
#include "ui-library/components/menu/items.h"
#include "ui-library/components/menu/palette_rows.h"
#include "ui-library/components/overlay/floating.h"
#include "ui-library/components/overlay/presence.h"
#include "ui-library/components/providers.h"
#include "ui-library/components/scroll_spring.h"

namespace vorl::components {

namespace {

// Limits both the panel and the virtual list inside it, in pixels.
constexpr float kInputMenuMaxPopupHeight = 240;
// In nanoseconds, so the popup fades for a tenth of a second.
constexpr std::uint32_t kInputMenuFadeNs = 100'000'000;

// One row per component size, looked up by the enum's numeric value. The columns are matched to
// the fields of InputMenuMetrics by position, so a reordered field there would silently change
// what a number means here.
constexpr std::array<InputMenuMetrics, 5> kInputMenuMetrics = {{
    {4, 8, 12, 16, 10, 12, 8, 7},
    {6, 10, 12, 16, 10, 12, 8, 7},
    {6, 10, 14, 20, 12, 16, 10, 8},
    {8, 12, 14, 20, 12, 16, 10, 8},
    {8, 12, 16, 24, 14, 20, 12, 9},
}};

fw::LineHeight input_menu_line(float px) { return {fw::LineHeight::Unit::Px, px}; }

// The inset of the popup's rows and of its virtual list.
constexpr auto kInputMenuRowInset = fw::rems(0.25f);

// Scales the alpha the colour already has and does not replace it: a factor of 0.5 turns 0.8 into
// 0.4. A factor of 0 gives an invisible colour of the same hue.
fw::Hsla input_menu_alpha(fw::Hsla c, float factor) {
  c.a *= factor;
  return c;
}

// A flex child does not shrink below its content by default; the minimum width of 0 lets it, and
// only then is there something to truncate.
fw::Div input_menu_one_line() { return fw::div().min_w(fw::px(0)).overflow_hidden().truncate(); }

fw::Cursor input_menu_press_cursor(const theme::ResolvedTheme& theme) {
  return theme.arrow_cursor ? fw::Cursor::Arrow : fw::Cursor::PointingHand;
}

// A press that belongs to a small control of the menu: it neither reaches the frame's press
// listener nor moves the focus.
void input_menu_stop_press(const fw::MouseDownEvent&, fw::Window& window, fw::App&) {
  window.stop_propagation();
  window.prevent_default();
}

// The stop sits on a wrapper: an element's own bubble listeners run before its click bookkeeping,
// so stopping the press there would also cancel the element's click.
fw::AnyElement input_menu_press_stopper(fw::AnyElement child) {
  return fw::AnyElement(fw::div()
                            .flex()
                            .items_center()
                            .on_mouse_down(fw::MouseButton::Left, input_menu_stop_press)
                            .child(std::move(child)));
}

// What every row of one render shares.
struct InputMenuRowContext {
  std::shared_ptr<const NavigableEntries> navigable;  // what a row click chooses from
  // Counts the selectable entries, not the rows; headings, gaps, separators and disabled items
  // have no number in it.
  std::optional<std::size_t> highlighted;
  fw::ElementId base_id;
  std::string selected_icon;
  InputMenuValues selected_values;
  InputMenuStateHandle state;
  InputHandle input;
  std::shared_ptr<const InputMenuRowSlot> leading_slot, label_slot, trailing_slot;
  std::size_t navigable_count = 0;
  float heading_padding = 6, heading_text_size = 12, heading_line_height = 16;
  float icon_size = 20, avatar_size = 20, avatar_text_size = 10, chip_size = 8;
  float gap = 6, item_padding = 6, item_text_size = 14, item_line_height = 20;
  theme::ResolvedTheme theme;
  // Off for a free-text menu, whose rows then carry no selection mark.
  bool mark_selected = true;
  bool show_descriptions = true;
  // False while the popup fades out; the rows are then drawn without listeners.
  bool open = false;
};

// The item must have a leading visual; the caller checks that before the call.
fw::AnyElement render_input_menu_leading(const InputMenuRowContext& c, const ListboxItem& item,
                                         bool highlighted, fw::Window& window, fw::App& app) {
  const float icon_size = c.icon_size;
  if (const auto* icon = std::get_if<ItemLeading::Icon>(&item.leading->visual)) {
    return fw::AnyElement(fw::div().flex_none().child(
        Icon(icon->name)
            .size(std::max(icon_size, 1.0f))
            .color(highlighted ? c.theme.text_body : c.theme.text_faint)));
  }
  if (const auto* avatar = std::get_if<ItemLeading::Avatar>(&item.leading->visual)) {
    return render_input_menu_avatar(avatar->avatar, c.avatar_size, c.avatar_text_size, window,
                                    app);
  }
  if (const auto* chip = std::get_if<ItemLeading::Chip>(&item.leading->visual)) {
    // Limited before the cast, so that a larger number becomes 6 and not an enum value outside the
    // handled ones.
    const auto role = static_cast<theme::ColorRole>(std::min<std::uint8_t>(chip->color, 6));
    return chip_dot_element(icon_size, c.chip_size, menu_role_color(c.theme, role));
  }
  // The last alternative is taken without a test: a further kind of leading visual needs its own
  // branch above, or std::get throws here.
  const auto& text = std::get<ItemLeading::Text>(item.leading->visual);
  return fw::AnyElement(fw::div()
                            .w(fw::px(icon_size))
                            .h(fw::px(icon_size))
                            .flex_none()
                            .flex()
                            .items_center()
                            .justify_center()
                            .overflow_hidden()
                            .text_size(fw::rems(1.125f))
                            .line_height({fw::LineHeight::Unit::Rem, 1.75f})
                            .child(text.text.str()));
}

// Draws one row of the flat list. `position` is the place in that list and serves for element ids,
// while the index worked out below counts selectable entries and serves for the highlight and for
// choosing.
fw::AnyElement render_input_menu_row(const std::shared_ptr<const InputMenuRowContext>& ctx,
                                     const InputMenuRow& row, std::size_t position,
                                     fw::Window& window, fw::App& app) {
  const InputMenuRowContext& c = *ctx;
  const theme::ResolvedTheme& theme = c.theme;
  if (const auto* gap = std::get_if<InputMenuRow::GapRow>(&row.row)) {
    fw::Div d = fw::div().h(fw::px(4)).flex_none();
    if (gap->divider) d.border_t(1).border_color(theme.line);
    return fw::AnyElement(std::move(d));
  }
  if (const auto* heading = std::get_if<InputMenuRow::HeadingRow>(&row.row)) {
    return fw::AnyElement(fw::div()
                              .px_(kInputMenuRowInset)
                              .child(input_menu_one_line()
                                         .p(fw::px(c.heading_padding))
                                         .text_size(fw::px(c.heading_text_size))
                                         .line_height(input_menu_line(c.heading_line_height))
                                         .font_weight(600)
                                         .text_color(theme.text_strong)
                                         .child(heading->text)));
  }
  if (std::holds_alternative<InputMenuRow::SeparatorRow>(row.row)) {
    return fw::AnyElement(fw::div()
                              .h(fw::px(1))
                              .mt(kInputMenuRowInset)
                              .mb(kInputMenuRowInset)
                              .bg(theme.line));
  }

  const auto* item_row = std::get_if<InputMenuRow::ItemRow>(&row.row);
  // Gaps, headings and separators have returned above, and the builder makes just two more kinds.
  // So when `item_row` is null, `create_row` is not; a new row kind must be handled before this
  // point.
  const auto* create_row = std::get_if<InputMenuRow::CreateRow>(&row.row);
  std::optional<std::size_t> index = item_row
                                         ? item_row->navigable_index
                                         : std::optional<std::size_t>(create_row->navigable_index);
  // A disabled item is one the builder gave no index; there is no separate flag to look at here.
  const bool interactive = index.has_value();
  const bool disabled = !interactive;
  // Both sides are optionals, and two empty ones compare equal. Without the first condition, all
  // disabled rows would light up whenever nothing is highlighted.
  const bool highlighted = interactive && c.highlighted == index;
  // Selection goes by the item's value, so a create row does not count as selected.
  const bool selected =
      c.mark_selected && item_row &&
      std::ranges::find(c.selected_values, item_row->item->value) != c.selected_values.end();
  std::string label;
  if (item_row) {
    label = item_row->item->label;
  } else {
    const std::pair<std::string_view, std::string_view> param{"label", create_row->term};
    label = translate_in_current_locale("inputMenu.create", validate::LocaleParams(&param, 1), app);
  }

  // The padding is one pixel less than the metric because the option element around this one adds
  // that pixel: 6 becomes 5 here plus 1 outside.
  fw::Div content = fw::div()
                        .flex()
                        .flex_row()
                        .items_start()
                        .gap(fw::px(c.gap))
                        .p(fw::px(c.item_padding - 1))
                        .rounded(6)
                        .text_size(fw::px(c.item_text_size))
                        .line_height(input_menu_line(c.item_line_height))
                        .text_color(highlighted ? theme.text_strong : theme.text_body);
  if (highlighted) content.bg(input_menu_alpha(theme.surface_raised, 0.5f));
  if (disabled) content.opacity(0.75f).cursor(fw::Cursor::NotAllowed);
  if (item_row) {
    if (c.leading_slot) {
      content.child((*c.leading_slot)(*item_row->item, app));
    } else if (item_row->item->leading) {
      content.child(render_input_menu_leading(c, *item_row->item, highlighted, window, app));
    }
  }
  fw::Div column = fw::div().flex_1().min_w(fw::px(0)).flex().flex_col();
  // The slots take an item, so a create row falls back to its translated label here and has no
  // leading, description or slot content.
  if (item_row && c.label_slot) {
    column.child((*c.label_slot)(*item_row->item, app));
  } else {
    column.child(input_menu_one_line().child(label));
  }
  if (item_row && c.show_descriptions && item_row->item->description) {
    column.child(
        input_menu_one_line().text_color(theme.text_muted).child(item_row->item->description->str()));
  }
  content.child(std::move(column));
  if ((item_row && c.trailing_slot) || selected) {
    fw::Div trailing = fw::div().flex().flex_row().items_center().gap(fw::px(c.gap));
    if (item_row && c.trailing_slot) trailing.child((*c.trailing_slot)(*item_row->item, app));
    if (selected) trailing.child(Icon(c.selected_icon).size(std::max(c.icon_size, 1.0f)));
    content.child(std::move(trailing));
  }

  fw::accessibility::Properties a11y;
  a11y.role = fw::accessibility::Role::Option;
  a11y.name = label;
  a11y.disabled = disabled;
  a11y.selected = selected;
  // Assistive technology counts from one among the selectable entries: index 0 of 5 is announced
  // as 1 of 5. Disabled rows get no position.
  if (interactive) {
    a11y.position_in_set = static_cast<int>(*index + 1);
    a11y.set_size = static_cast<int>(c.navigable_count);
  }
  // The id uses the row position because disabled rows have no index; two of them would otherwise
  // share an id.
  fw::Div option = fw::div()
                       .id(fw::child_id(c.base_id, "option-" + std::to_string(position)))
                       .p(fw::px(1))
                       .accessibility(std::move(a11y));
  // The click listener holds the shared entry list of this render. The entry it passes on
  // therefore stays valid and is the one the user saw, even if a later render has built a new list
  // before the click arrives.
  if (interactive && c.open) {
    option.cursor(input_menu_press_cursor(theme));
    option = fw::Div(std::move(option)
                         .on_mouse_move([state = c.state, i = *index](const fw::MouseMoveEvent&,
                                                                      fw::Window& w, fw::App& a) {
                           highlight_row_on_pointer_move(state, i, w, a);
                         })
                         .on_click([state = c.state, input = c.input, entries = c.navigable,
                                    i = *index](const fw::ClickEvent&, fw::Window& w, fw::App& a) {
                           choose_input_menu_row(state, input, entries->at(i), w, a);
                         }));
  }
  option.child(std::move(content));
  fw::Div wrapper = fw::div().px_(kInputMenuRowInset);
  // The press must not blur the input: the menu would close before the click.
  if (interactive && c.open) {
    wrapper =
        fw::Div(std::move(wrapper).on_mouse_down(fw::MouseButton::Left, input_menu_stop_press));
  }
  return fw::AnyElement(std::move(wrapper).child(std::move(option)));
}

// The virtual list's rows from `start` up to `end`, in order; the list asks only for rows it has.
std::vector<fw::AnyElement> render_input_menu_row_range(
    const std::shared_ptr<const InputMenuRowContext>& ctx,
    const std::shared_ptr<const std::vector<InputMenuRow>>& rows, std::size_t start,
    std::size_t end, fw::Window& window, fw::App& app) {
  // `start > end` is tested too because the subtraction below is unsigned and would wrap round to
  // a huge reservation.
  if (start > end || end > rows->size()) fw::diag::panic("an input menu row range past its rows");
  std::vector<fw::AnyElement> out;
  out.reserve(end - start);
  for (std::size_t i = start; i < end; ++i)
    out.push_back(render_input_menu_row(ctx, (*rows)[i], i, window, app));
  return out;
}

// The parts of one render that the popup needs.
struct InputMenuPopupInput {
  // Borrowed from the render that builds this record, so it is valid during that call alone.
  // Listeners have to capture the members they need and not this pointer.
  const InputMenu* props = nullptr;
  InputMenuRows rows;  // its navigable list went to the snapshot: `navigable` shares it
  std::shared_ptr<const NavigableEntries> navigable;
  // Passed separately because `navigable` is moved into the rows' record along the way.
  std::size_t navigable_count = 0;
  std::optional<std::size_t> highlighted;
  // The effective flag of this render: false with a mounted popup means that it is fading out.
  bool open = false;
  velpra::text::SharedString search_term;
  InputMenuMetrics metrics{};
  ComponentSize size = ComponentSize::Md;
  std::string label;
  InputMenuValues values;
  fw::Bounds anchor;
  OverlayPresence presence;
};

// Consumes its input: the navigable list and the rows are moved out of `in`, so the order of the
// steps matters. The row positions are needed in step 1, before the rows go to the list in step 3.
fw::AnyElement render_input_menu_content(InputMenuPopupInput in, const InputMenuStateHandle& state,
                                         const theme::ResolvedTheme& theme, fw::Window& window,
                                         fw::App& app) {
  const InputMenu& p = *in.props;
  const fw::ElementId& id = p.id;
  const InputMenuMetrics& m = in.metrics;
  const float row_height = m.row_height();
  const InputMenuState& s = state.read(app);
  fw::ScrollHandle list_scroll = s.list_scroll;
  const ScrollAreaHandle virtual_scroll = s.virtual_list_scroll;

  // 1. Keep the highlighted row in view.
  if (s.scroll_pending && in.highlighted) {
    // Translates the highlight into a row. A group of a heading and the items A and B gives the
    // rows gap, heading, A, B, gap and the positions 2 and 3, so highlight 1 scrolls to row 3. The
    // check covers a highlight that has no row.
    if (*in.highlighted < in.rows.row_positions.size()) {
      const std::size_t row = in.rows.row_positions[*in.highlighted];
      if (p.virtual_list) {
        virtual_scroll.scroll_to_item(row, ScrollAlign::Auto, window);
      } else {
        list_scroll.scroll_to_child(row);
      }
    }
    // Cleared even if nothing was scrolled, so that the request does not linger and pull the list
    // back after the user has scrolled it by hand. It does not notify, as nothing visible depends
    // on the flag.
    state.update(
        app, [](InputMenuState& st, fw::Context<InputMenuState>&) { st.scroll_pending = false; });
  }

  // 2. The rows' shared record.
  auto ctx = std::make_shared<const InputMenuRowContext>(InputMenuRowContext{
      std::move(in.navigable), in.highlighted, id, p.selected_icon, in.values, state, p.input,
      p.leading_slot, p.label_slot, p.trailing_slot, in.navigable_count,
      // Headings, item padding and the gap share one step of the size table; so do the icon,
      // the avatar and the item's line.
      m.control_gap, m.tag_text_size, m.tag_line_height, m.line_height, m.line_height,
      m.avatar_text_size, m.chip_size, m.control_gap, m.control_gap, m.text_size, m.line_height,
      theme, !p.free_text, p.show_descriptions, in.open});

  // 3. The list.
  fw::AnyElement list;
  // Both branches take the same row list and the same row renderer. The plain list builds an
  // element for each row at once, the virtual one hands out rows by index on demand.
  if (p.virtual_list) {
    // Only the rows in view become elements; the context's entries keep the items alive.
    auto rows = std::make_shared<const std::vector<InputMenuRow>>(std::move(in.rows.rows));
    // Read before the lambda below takes its own share of the rows, and used for the height as
    // well as for the item count.
    const std::size_t count = rows->size();
    // Holds the context and the rows by shared pointer, so that it keeps working after this
    // function has returned and its locals are gone.
    auto range = [ctx, rows](std::size_t begin, std::size_t end, fw::Window& w, fw::App& a) {
      return render_input_menu_row_range(ctx, rows, begin, end, w, a);
    };
    // The list scrolls through a scroll area, whose handle the spring scroll drives.
    ScrollArea virtual_rows(fw::child_id(id, "virtual"));
    virtual_rows.style.padding.top = kInputMenuRowInset;
    virtual_rows.style.padding.bottom = kInputMenuRowInset;
    // Neither growing nor shrinking, so the area keeps exactly the height computed for it below.
    virtual_rows.style.flex_grow = 0;
    virtual_rows.style.flex_shrink = 0;
    virtual_rows.height = input_menu_virtual_list_height(count, row_height);
    VirtualizeOptions options;
    options.estimate_size = row_height;
    fw::AnyElement rows_area =
        std::move(virtual_rows)
            .items(count,
                   [range = std::move(range)](std::size_t i, fw::Window& w,
                                              fw::App& a) -> std::optional<fw::AnyElement> {
                     // The scroll area asks for one row at a time, so the range is `i` to `i + 1`
                     // and holds a single element.
                     std::vector<fw::AnyElement> one = range(i, i + 1, w, a);
                     if (one.empty()) return std::nullopt;
                     return std::move(one.front());
                   })
            .virtualized(options)
            .with_handle(virtual_scroll)
            .render(window, app);
    const fw::ScrollHandle scroll = virtual_scroll.scroll_handle();
    fw::Div viewport = fw::div().id(fw::child_id(id, "virtual-viewport")).flex().flex_col();
    viewport = attach_spring_scroll(std::move(viewport), scroll, 0, window);
    list = fw::AnyElement(std::move(viewport).child(std::move(rows_area)));
  } else {
    // The minimum height of 0 lets the viewport shrink inside the panel's limited height. Without
    // it the rows would push it past the panel and be cut off instead of scrolling.
    fw::Div viewport = fw::div()
                           .id(fw::child_id(id, "viewport"))
                           .flex()
                           .flex_col()
                           .flex_grow(1)
                           .flex_shrink(1)
                           .min_h(fw::px(0));
    viewport.style().overflow_y = fw::layout::Overflow::Scroll;
    viewport = attach_spring_scroll(std::move(viewport).track_scroll(s.list_scroll), s.list_scroll,
                                    0, window);
    // One child per row, in the same order: scroll_to_child above is given a row number and relies
    // on it being the child number too.
    for (std::size_t i = 0; i < in.rows.rows.size(); ++i) {
      viewport.child(render_input_menu_row(ctx, in.rows.rows[i], i, window, app));
    }
    if (p.end_reached) {
      viewport = fw::Div(std::move(viewport).on_scroll_wheel(
          [cb = p.end_reached, handle = s.list_scroll, row_height](const fw::ScrollWheelEvent&,
                                                                   fw::Window& w, fw::App& a) {
            // The offset is negative when scrolled down, so the rest is the maximum minus the
            // negated offset. With a maximum of 600, an offset of -580 and rows of 32 px, 20 px
            // remain and the callback runs. A list that fits has a maximum of 0 and does not call
            // it. Further wheel events near the end call it again.
            const float max = handle.max_offset().height;
            if (max > 0 && max - (-handle.offset().y) <= row_height) (*cb)(w, a);
          }));
    }
    list = fw::AnyElement(std::move(viewport));
  }

  // 4. The empty text.
  std::optional<fw::AnyElement> empty;
  // Disabled items count as items, so a list made up of nothing else shows its rows and not this
  // text. A create row suppresses it as well.
  if (!in.rows.has_items && !in.rows.has_create_row) {
    std::string text;
    if (in.search_term.empty()) {
      text = translate_in_current_locale("inputMenu.noData", {}, app);
    } else {
      // The parameter views the search term without copying it; the term lives in `in` until the
      // translation is done.
      const std::pair<std::string_view, std::string_view> param{"searchTerm", in.search_term};
      text =
          translate_in_current_locale("inputMenu.noMatch", validate::LocaleParams(&param, 1), app);
    }
    empty = fw::AnyElement(fw::div()
                               .id(fw::child_id(id, "empty"))
                               .p(fw::px(m.padding_x))
                               .text_align(fw::TextAlign::Center)
                               .text_size(fw::px(m.text_size))
                               .line_height(input_menu_line(m.line_height))
                               .text_color(theme.text_muted)
                               .child(std::move(text)));
  }

  // 5. The panel.
  fw::accessibility::Properties a11y;
  a11y.role = fw::accessibility::Role::ListBox;
  a11y.name = in.label;
  // Free text takes a single value, so `multiple` has no effect there; the render applies the same
  // rule.
  a11y.multi_selectable = p.multiple && !p.free_text;
  const fw::Hsla shade{0, 0, 0, 0.1f};
  fw::Div panel =
      fw::div()
          .id(fw::child_id(id, "content"))
          .flex()
          .flex_col()
          .max_h(fw::px(kInputMenuMaxPopupHeight))
          .overflow_hidden()
          .rounded(theme.radius_px)
          .border(1)
          .border_color(theme.line)
          .bg(theme.surface)
          .font_family(theme.sans_font)
          .shadow({fw::BoxShadow{.offset = {0, 10}, .blur = 15, .spread = -3, .color = shade},
                   fw::BoxShadow{.offset = {0, 4}, .blur = 6, .spread = -4, .color = shade}})
          .accessibility(std::move(a11y));
  // Match fixes the popup to the control's width and AtLeast uses that as a lower limit. Otherwise
  // the content decides.
  if (p.content_width == ContentWidth::Match) {
    panel.w(fw::px(in.anchor.size.width));
  } else if (p.content_width == ContentWidth::AtLeast) {
    panel.min_w(fw::px(in.anchor.size.width));
  }
  if (in.open) {
    panel = fw::Div(std::move(panel).on_mouse_down_out(
        [state, input = p.input](const fw::MouseDownEvent& e, fw::Window& w, fw::App& a) {
          // Presses on the control are its own (the trigger toggles, the frame focuses).
          const std::optional<fw::Bounds> anchor = *state.read(a).anchor_bounds;
          // The bounds are read when the press happens, not captured at render time, so a control
          // that has moved since is still recognised.
          if (anchor && anchor->contains(e.position)) return;
          set_open(state, input, false, w, a);
        }));
  } else {
    // Fading out: nothing in it answers.
    panel = fw::Div(std::move(panel).block_mouse());
  }
  // The empty text goes in before the list, which is added in both cases and may have no rows.
  if (empty) panel.child(std::move(*empty));
  panel.child(std::move(list));

  // 6. The fade.
  fw::AnyElement moving =
      animate_overlay_content(in.presence, fw::AnyElement(std::move(panel)),
                              fw::child_id(id, "content-motion"), {0, 0, 1, 0, 0, 0}, false);

  // 7. Placement and the side wrapper.
  PopupPlacementRequest request;
  request.anchor = in.anchor;
  // Measured by on_content_size below in an earlier frame. The first placement of a popup thus
  // works with the size the state starts with and is corrected once a measurement has come in.
  request.content = s.content_size;
  request.transform = *s.anchor_transform;
  request.side = p.content_side;
  request.align = p.content_align;
  request.offset = p.content_offset;
  request.arrow = p.arrow;
  request.viewport = window.viewport_size();
  request.insets = window.content_insets();
  request.rtl = window.layout_direction() == fw::layout::Direction::Rtl;
  const PopupPlacement placement = place_input_menu_popup(request);
  // Absolute, so that it takes its content's size instead of the window's width; presses on the
  // popup stop there, the page beneath gets none.
  fw::Div wrapper = fw::div().absolute().block_mouse().flex().items_center();
  // The arrow and the panel are stacked along the axis on which the popup leaves the control: a
  // column above or below it, a row beside it.
  const bool vertical = placement.side == PopupSide::Top || placement.side == PopupSide::Bottom;
  if (vertical) {
    wrapper.flex_col();
  } else if (request.rtl) {
    // In a right-to-left window a plain row starts at the right. Reversing it puts the first child
    // at the left again, which is what `arrow_first` assumes for the sides.
    wrapper.flex_row_reverse();
  } else {
    wrapper.flex_row();
  }
  // The arrow belongs between the control and the panel. Below the control that is above the
  // panel, so it comes first; on the left it comes after the panel.
  const bool arrow_first =
      placement.side == PopupSide::Bottom || placement.side == PopupSide::Right;
  if (p.arrow && arrow_first) wrapper.child(render_input_menu_arrow(placement.side, theme));
  wrapper.child(std::move(moving));
  if (p.arrow && !arrow_first) wrapper.child(render_input_menu_arrow(placement.side, theme));

  // 8, 9. Measured, floating above the window.
  fw::Anchored floating = fw::anchored()
                              .position(placement.position)
                              .anchor(placement.corner)
                              .fit_margin(kInputMenuFitMargin)
                              .on_content_size([state](fw::Size size, fw::Window&, fw::App& a) {
                                // Closes the loop with the placement request above, which reads
                                // the stored size in the next render.
                                input_menu_measure_content(state, size, a);
                              })
                              .child(fw::AnyElement(std::move(wrapper)));
  floating.absolute();
  return wrap_in_deferred_layer(fw::AnyElement(std::move(floating)), kLayerPopover);
}

// The frame's background and border by variant.
struct InputMenuFrameColors {
  fw::Hsla background, border;
  std::optional<fw::Hsla> hover;
};

// Picks the frame's colours. Outlined variants show the accent for focus and for the highlight,
// while the soft ones show it for the highlight alone and mark focus by their background.
InputMenuFrameColors input_menu_frame_colors(const theme::ResolvedTheme& t,
                                             InputVariant variant, fw::Hsla accent,
                                             bool focused, bool highlight, bool disabled) {
  // An invisible border and not a missing one: the frame has a border of 1 px in all variants, so
  // its size stays the same when the colour appears.
  const fw::Hsla clear = input_menu_alpha(t.surface, 0);
  const fw::Hsla outline_border = focused || highlight ? accent : t.line_strong;
  const fw::Hsla soft_border = highlight ? accent : clear;
  // Starts out as the outline variant, which is why that case below has nothing to do.
  InputMenuFrameColors c{t.surface, outline_border, std::nullopt};
  switch (variant) {
    case InputVariant::outline:
      break;
    case InputVariant::soft:
      c = {focused ? t.surface_raised : input_menu_alpha(t.surface_raised, 0.5f), soft_border,
           t.surface_raised};
      break;
    case InputVariant::subtle:
      c = {t.surface_raised, outline_border, std::nullopt};
      break;
    case InputVariant::ghost:
      c = {focused ? t.surface_raised : clear, soft_border, t.surface_raised};
      break;
    case InputVariant::none:
      c = {clear, soft_border, std::nullopt};
      break;
  }
  // A disabled control keeps its variant's colours but does not react to the pointer.
  if (disabled) c.hover.reset();
  return c;
}

}  // namespace

// Decides which icon stands before and which after the text, and which of them is the spinner. The
// shared `icon` and the loading state go to the front by default and move to the back with
// TrailingMode::On. For example, `icon` with On and nothing else gives a trailing icon only.
InputMenuSlots input_menu_slots(const InputMenu& p) {
  const bool on = p.trailing == TrailingMode::On;
  const bool off = p.trailing == TrailingMode::Off;
  InputMenuSlots s;
  // The spinner needs no icon of its own to claim the front, unless On sends it to the back. With
  // On, a leading icon or the `leading` flag together with `icon` still opens the front slot.
  const bool leading = p.leading_icon || (p.icon && (p.leading || !on)) || (p.loading && !on);
  if (leading) {
    // Loading replaces whatever icon would have stood here.
    if (p.loading) {
      s.leading = p.loading_icon;
      s.leading_spins = true;
    } else {
      s.leading = p.leading_icon ? p.leading_icon : p.icon;
    }
  }
  // A dedicated trailing icon shows in both modes other than Off. The shared icon and the spinner
  // need On, and the spinner comes here only if the front is free, so there is at most one
  // spinner.
  const bool trailing = !off && (p.trailing_icon || (on && (p.icon || (p.loading && !leading))));
  if (trailing) {
    if (p.loading && !leading) {
      s.trailing = p.loading_icon;
      s.trailing_spins = true;
    } else {
      s.trailing = p.trailing_icon ? p.trailing_icon : p.icon;
    }
  }
  return s;
}

const InputMenuMetrics& input_menu_metrics(ComponentSize size) {
  // The table has five rows; a larger enum value is given the last one instead of reading past the
  // end.
  return kInputMenuMetrics[std::min<std::size_t>(static_cast<std::size_t>(size), 4)];
}

float input_menu_virtual_list_height(std::size_t rows, float row_height) {
  // The 8 px match the list's top and bottom inset of 0.25 rem each where a rem is 16 px. Three
  // rows of 32 give 104, ten would give 328 and are held at 240, where the list scrolls.
  return std::min(static_cast<float>(rows) * row_height + 8, kInputMenuMaxPopupHeight);
}

// Tells whether the typed term may be offered as a new entry. It looks at the groups after
// filtering, so "no match" means that the filter left no item, disabled ones included.
bool input_menu_offers_create(const std::vector<ListboxGroup>& filtered, const std::string& term,
                              const std::optional<CreateItem>& create) {
  if (term.empty() || !create) return false;
  for (const ListboxGroup& g : filtered) {
    for (const ListboxItem& e : g) {
      if (e.kind != ListboxItemKind::Item) continue;
      // With NoMatch, one remaining item is enough to refuse. Otherwise just an item whose value
      // equals the term does: for "app" with "apple" still listed, NoMatch refuses and the other
      // mode offers it. The comparison uses the value, not the label, and is exact.
      if (create->when == CreateItemWhen::NoMatch || e.value == term) return false;
    }
  }
  return true;
}

// g++ 12 takes the rows moved into the list here for uninitialised where it
// inlines std::variant or std::optional (a false alarm of its -O2 flow analysis).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
InputMenuRows build_input_menu_rows(std::shared_ptr<const std::vector<ListboxGroup>> groups,
                                    const velpra::text::SharedString& term,
                                    const std::optional<CreateItem>& create, bool virtual_list) {
  // Flattens the groups into rows and, alongside, lists the selectable entries. `navigable.items`
  // and `row_positions` grow in step: entry n of the one is drawn in the row given by entry n of
  // the other. Rows and entries point into the groups and copy no items.
  InputMenuRows out;
  const std::vector<ListboxGroup>& filtered = *groups;
  std::size_t entries = 0;
  for (const auto& group : filtered) entries += group.size();
  // Leaves room for the two gaps around a group and the three rows of a create entry, so the rows
  // are not reallocated while being added.
  out.rows.reserve(entries + 2 * filtered.size() + 6);
  out.navigable.items.reserve(entries + 1);
  out.row_positions.reserve(entries + 1);
  out.has_create_row = input_menu_offers_create(filtered, term, create);
  // Stored with the entries because the create entry itself is a null pointer and carries no text.
  if (out.has_create_row) out.navigable.create_term = term;
  const bool create_top = out.has_create_row && create->position == CreateItemPosition::Top;
  auto add_create = [&](bool divider) {
    // Taken before the gap goes in, hence the one added: with 5 rows so far, the gap becomes row 5
    // and the create row is row 6.
    out.row_positions.push_back(out.rows.size() + 1);
    out.rows.push_back({InputMenuRow::GapRow{divider}});
    // The index has to be read before the null entry is appended, as it is the place that entry
    // will take.
    out.rows.push_back({InputMenuRow::CreateRow{term, out.navigable.size()}});
    // Null stands for the create entry, which has no item behind it, and keeps the indices in
    // step.
    out.navigable.items.push_back(nullptr);
    out.rows.push_back({InputMenuRow::GapRow{false}});
  };
  // Added before the groups, so a create row at the top is entry 0 and the items count from 1.
  if (create_top) add_create(false);
  for (std::size_t g = 0; g < filtered.size(); ++g) {
    // The gap draws a line when something precedes the group: an earlier group or the create row
    // at the top. A virtual list gets no gaps around its groups, though the create row brings its
    // own there too.
    if (!virtual_list) out.rows.push_back({InputMenuRow::GapRow{g > 0 || create_top}});
    for (const ListboxItem& e : filtered[g]) {
      if (e.kind == ListboxItemKind::Label) {
        out.rows.push_back({InputMenuRow::HeadingRow{e.label}});
      } else if (e.kind != ListboxItemKind::Item) {
        // Anything that is neither a label nor an item is drawn as a separator.
        out.rows.push_back({InputMenuRow::SeparatorRow{}});
      } else {
        out.has_items = true;
        std::optional<std::size_t> index;
        // A disabled item gets a row but no index, so the highlight passes over it: for A,
        // disabled B and C the indices are 0, none and 1.
        if (!e.disabled) {
          index = out.navigable.size();
          out.navigable.items.push_back(&e);
          // The item's row is appended just after this, so the present size is the row number it
          // will have.
          out.row_positions.push_back(out.rows.size());
        }
        out.rows.push_back({InputMenuRow::ItemRow{index, &e}});
      }
    }
    if (!virtual_list) out.rows.push_back({InputMenuRow::GapRow{false}});
  }
  // At the bottom the line is drawn only if there are groups above it to divide from.
  if (out.has_create_row && !create_top) add_create(!filtered.empty());
  // Handed over last, as `filtered` refers to the same vector. Moving the pointer does not move
  // the groups, so the item pointers stay good for as long as the entries hold it.
  out.navigable.groups = std::move(groups);
  return out;
}
#pragma GCC diagnostic pop

fw::AnyElement render_input_menu_avatar(const AvatarSpec& avatar, float diameter, float text_size,
                                        fw::Window& window, fw::App& app) {
  const theme::ResolvedTheme& theme = theme::current_resolved_theme(app);
  const fw::Hsla color = theme.text_muted;
  // To a whole number as an int would hold it (halves away from zero, a NaN as 0, the ends
  // saturated), for the size and for its line height alike.
  const auto whole = [](float v) {
    // Tested first because a NaN passes through rounding and clamping unchanged.
    if (std::isnan(v)) return 0.0f;
    return std::clamp(std::round(v), static_cast<float>(std::numeric_limits<int>::min()),
                      static_cast<float>(std::numeric_limits<int>::max()));
  };
  const float rounded = whole(text_size);
  float line = text_size;  // above 47 the size itself
  // A line height from the theme's scale comes first. Without a step for the size, sizes up to 47
  // get one and a half times the size, rounded: 11 gives 16.5 and so 17. Larger text uses its own
  // size, 50 for 50.
  if (auto step = theme::theme_line_height_step(rounded)) {
    line = *step;
  } else if (rounded <= 47) {
    line = whole(text_size * 1.5f);
  }
  return fw::AnyElement(fw::div()
                            .flex()
                            .flex_none()
                            .items_center()
                            .justify_center()
                            .w(fw::px(diameter))
                            .h(fw::px(diameter))
                            .rounded(9999)
                            .overflow_hidden()
                            .bg(theme.surface_raised)
                            .text_color(color)
                            .font_weight(500)
                            .text_size(fw::px(text_size))
                            .line_height(input_menu_line(line))
                            .child(render_avatar_content(avatar, diameter, color, window, app)));
}

namespace {

// The control's bounds and the window's element transform, for the popup's next placement.
void record_anchor_bounds(const InputMenuStateHandle& state, bool open, const fw::Bounds& bounds,
                          fw::Window& window, fw::App& app) {
  // The state is just read here: bounds and transform are written through pointers it holds, so
  // storing them causes no notification by itself.
  const fw::Transform t = window.element_transform();
  const InputMenuState& st = state.read(app);
  // Compared before the old bounds are overwritten below. The notification depends on it, because
  // a render measures again: notifying for equal bounds would keep an open menu rendering without
  // end.
  const bool changed = *st.anchor_bounds != bounds;
  *st.anchor_bounds = bounds;
  *st.anchor_transform = InputMenuAnchorTransform{{t.tx, t.ty}, t.a};
  // An open popup follows the control at the next render.
  if (changed && open)
    state.update(app, [](InputMenuState&, fw::Context<InputMenuState>& cx) { cx.notify(); });
}

// A press on the frame around the text puts the caret there, and opens the menu when asked.
fw::EventHandler<fw::MouseDownEvent> input_menu_focus_text(InputMenuStateHandle state,
                                                           InputHandle input, bool open_on_click) {
  return [state = std::move(state), input = std::move(input), open_on_click](
             const fw::MouseDownEvent&, fw::Window& w, fw::App& a) {
    w.focus(input.read(a).focus_handle);
    if (open_on_click) set_open(state, input, true, w, a);
  };
}

// Escape and Tab close an open menu; Escape ends here, Tab moves on.
fw::EventHandler<fw::KeyDownEvent> input_menu_dismiss_key(InputMenuStateHandle state,
                                                          InputHandle input) {
  return [state = std::move(state), input = std::move(input)](const fw::KeyDownEvent& e,
                                                              fw::Window& w, fw::App& a) {
    const std::string_view key = e.keystroke.key;
    // With a closed menu the key is left alone, so that Escape can still reach whatever surrounds
    // the control.
    if ((key != "escape" && key != "tab") || !input_menu_is_open(state, a)) return;
    if (key == "escape") w.stop_propagation();
    set_open(state, input, false, w, a);
  };
}

// Enter in the open menu chooses the highlighted entry; a typed tag without a highlight is not
// sent on to the form. Anything else goes on to the text input.
fw::ActionListener input_menu_confirm(InputMenuStateHandle state, InputHandle input) {
  return [state = std::move(state), input = std::move(input)](const fw::Action&, fw::Window& w,
                                                              fw::App& a) {
    // Returning without propagate() swallows the key, so the paths that leave Enter to the text
    // input have to call it.
    if (!input_menu_is_open(state, a)) {
      w.propagate();
      return;
    }
    const InputMenuSnapshot snap = read_snapshot(state, a);
    const std::optional<std::size_t> h = state.read(a).highlighted;
    // The stored highlight can be older than the current entries, so it is checked against the
    // snapshot before it is used as an index.
    if (h && *h < snap.navigable_count()) {
      choose_entry(state, input, snap.navigable->at(*h), w, a);
      return;
    }
    if (snap.multiple && !state.read(a).last_input_text.empty()) return;
    w.propagate();
  };
}

}  // namespace

// Consumes the component: items, children and the leading element are moved out of it, hence the
// call on an rvalue. The numbered steps depend on each other. In particular the snapshot must be
// stored before the input's text is brought in line with the values, and the popup takes the rows
// away at the end.
fw::AnyElement InputMenu::render(fw::Window& window, fw::App& app) && {
  InputMenu& p = *this;

  // 1. The open binding.
  std::shared_ptr<const InputMenuFlagCallback> open_change = p.on_open_change;
  // A binding replaces the `open` property by its current value. The wrapped callback writes the
  // binding first and then reports, so a listener that reads the binding sees the new flag. It
  // captures the write function and the callback themselves, as it runs after this object is gone.
  if (p.open_binding) {
    p.open = (*p.open_binding->read)(app);
    open_change = std::make_shared<const InputMenuFlagCallback>(
        [write = p.open_binding->write, then = p.on_open_change](bool flag, fw::Window& w,
                                                                 fw::App& a) {
          (*write)(flag, a);
          if (then) (*then)(flag, w, a);
        });
  }

  // 2, 3. Provided defaults and the app-wide size floor.
  std::optional<ComponentSize> provided_size;
  std::optional<InputVariant> provided_variant;
  std::optional<theme::ColorRole> provided_color;
  // The fields are settled one by one: the first visited provider that sets a field wins for it,
  // and another may supply the rest. Values set on the component itself take precedence below.
  visit_component_defaults<InputMenuDefaults>(app, [&](const InputMenuDefaults& d) {
    if (!provided_size) provided_size = d.size;
    if (!provided_variant) provided_variant = d.variant;
    if (!provided_color) provided_color = d.color;
  });
  if (provided_variant && !p.variant_set) p.variant = *provided_variant;
  if (provided_size && !p.size_set) p.size = *provided_size;
  // An invalid field keeps the colour it has, so that a provided default does not hide the error.
  if (provided_color && !p.color_set && !(p.field && p.field->invalid)) p.color = *provided_color;
  // Comes after the defaults, so the floor applies to sizes set directly as well as to provided
  // ones.
  p.size = effective_size(p.size, app);

  // 4. Theme.
  const theme::ResolvedTheme theme = theme::current_resolved_theme(app);
  const fw::Hsla accent = menu_role_color(theme, p.color);

  // 5. Values.
  auto [values, setter] = resolve_controllable_value<InputMenuValues>(
      p.id, p.value_binding, p.value, p.default_value, p.on_change, window, app);
  auto change = commit_values(setter.rendered, setter.owned, setter.on_change);

  // 6, 7. State and subscriptions.
  InputMenuStateHandle state = window.with_keyed_state<InputMenuState>(
      fw::child_id(p.id, "input-menu"), app, [&](fw::Context<InputMenuState>&) {
        // The defaults seed a new state; once it exists, the stored term and flag are used, and a
        // changed default has no effect.
        InputMenuState s;
        s.search_term = p.default_search_term;
        s.open = p.default_open;
        return s;
      });
  const bool subscribed = subscribe_input_menu(state, p.input, window, app);
  // The input is an entity of its own, and its text and focus decide what is drawn here, so this
  // view is tied to it too.
  window.depend_on(p.input.id());

  // 8. Effective flags.
  const bool open = !p.disabled && (p.open ? *p.open : state.read(app).open);
  // As with the open flag, a given property wins and the stored value fills in when there is none.
  const velpra::text::SharedString search_term =
      p.search_term ? velpra::text::SharedString(*p.search_term) : state.read(app).search_term;
  const bool multiple = p.multiple && !p.free_text;

  // 9. Items from a query.
  if (p.items_query) {
    auto query = use_items_query_state(*p.items_query, p.id, window, app);
    // A closed menu without a term does not pass one to the query.
    if (open || !search_term.empty()) set_items_query_term(query, search_term, app);
    ItemsSnapshot<ListboxItem> loaded = items_query_snapshot(query, app);
    // The loaded items replace those given as properties, as a single group. The shared groups are
    // dropped because they would otherwise be preferred further down.
    p.items = {ListboxGroup(loaded.items->begin(), loaded.items->end())};
    p.shared_items.reset();
    // Either source can turn the spinner on: the property or the running query.
    p.loading = p.loading || loaded.is_loading;
  }

  // 10–13. Filtered groups, rows, highlight. The groups are shared by the snapshot, the rows
  // and the navigable entries; only a filter that applies copies the items it keeps.
  std::shared_ptr<const std::vector<ListboxGroup>> all_groups =
      p.shared_items ? std::move(p.shared_items)
                     : std::make_shared<const std::vector<ListboxGroup>>(std::move(p.items));
  // An empty term means no filtering, and the groups are then shared as they are. Ignoring the
  // filter affects this alone: the create row below still gets the real search term.
  const std::string filter_term = p.ignore_filter ? std::string() : search_term.str();
  std::shared_ptr<const std::vector<ListboxGroup>> filtered = all_groups;
  if (!filter_term.empty()) {
    filtered = std::make_shared<const std::vector<ListboxGroup>>(
        filter_groups(*all_groups, filter_term, p.filter_fields));
  }
  InputMenuRows rows =
      build_input_menu_rows(std::move(filtered), search_term, p.create_item, p.virtual_list);
  // From here on the entries live in this shared list, and `rows` keeps the rows, their positions
  // and its two flags.
  auto navigable = std::make_shared<const NavigableEntries>(std::move(rows.navigable));
  const std::optional<std::size_t> stored = state.read(app).highlighted;
  const std::size_t navigable_count = navigable->size();
  // The list may have become shorter since the highlight was stored: 5 with three entries left
  // counts as none. The stored number is not changed here.
  const std::optional<std::size_t> highlighted =
      stored && *stored < navigable_count ? stored : std::nullopt;

  // 14. The snapshot, whole.
  {
    // Filled completely before it is assigned, so a listener does not find a mixture of two
    // renders.
    InputMenuSnapshot snap;
    snap.values = values;
    // The unfiltered groups, so that a chosen value can be matched to its label even while the
    // search hides its item.
    snap.items = all_groups;
    snap.navigable = navigable;
    snap.on_change = change;
    snap.on_open_change = open_change;
    snap.on_search_change = p.on_search_change;
    snap.on_create = p.on_create;
    snap.on_clear = p.on_clear;
    snap.on_remove_tag = p.on_remove_tag;
    snap.on_highlight = p.on_highlight;
    snap.on_blur = p.on_blur;
    snap.on_focus = p.on_focus;
    snap.highlight_typed = p.highlight_typed;
    snap.free_text = p.free_text;
    snap.multiple = multiple;
    snap.disabled = p.disabled;
    snap.reset_search_on_close = p.reset_search_on_close;
    snap.reset_search_on_select = p.reset_search_on_select;
    snap.open_on_focus = p.open_on_focus;
    // The property or binding as given, possibly empty, and not the effective flag computed above.
    snap.open = p.open;
    *state.read(app).snapshot = std::move(snap);
  }

  // 15, 16. The input's text follows the values while nobody types.
  if (!state.read(app).typing && !(open && multiple)) {
    // Reads the snapshot stored just before, so this step cannot come earlier.
    const std::string shown = display_text(*state.read(app).snapshot);
    // Writes only on a difference, so a settled input is not changed by rendering. In a multiple
    // menu the text is the search, and it stays when the search is not to be reset on closing.
    if ((!multiple || p.reset_search_on_close) && *p.input.read(app).text != shown) {
      write_input_text(state, p.input, shown, app);
    }
  }
  // Taken after the text was brought in line, so the value recorded on subscribing is what the
  // input now holds and not what it held before.
  if (subscribed) {
    const std::string now = *p.input.read(app).text;
    state.update(app,
                 [&](InputMenuState& s, fw::Context<InputMenuState>&) { s.last_input_text = now; });
  }

  // 17–19.
  const InputMenuMetrics& m = input_menu_metrics(p.size);
  const fw::FocusHandle input_focus = p.input.read(app).focus_handle;
  const bool focused = !p.disabled && input_focus.is_focused(window);
  const std::string label = p.aria_label    ? *p.aria_label
                            : p.placeholder ? *p.placeholder
                                            : std::string("Options");
  const std::string input_text = *p.input.read(app).text;
  const InputMenuState& s = state.read(app);

  // 20. The control.
  fw::Div frame = fw::div()
                      .id(p.id)
                      .relative()
                      .flex()
                      .flex_row()
                      .items_center()
                      .gap(fw::px(m.control_gap))
                      .py(fw::px(m.control_gap - 1))
                      .px_(fw::px(m.padding_x - 1))
                      .border(1)
                      .font_family(theme.sans_font)
                      .text_color(theme.text_strong)
                      .text_size(fw::px(m.text_size))
                      .line_height(input_menu_line(m.line_height))
                      .cursor(p.disabled ? fw::Cursor::NotAllowed : fw::Cursor::IBeam);
  // Tags that no longer fit beside the input move to further lines and the frame grows in height.
  if (multiple) frame.flex_wrap();
  if (p.full_width) frame.w(fw::percent(100));
  frame.style().corner_radii =
      group_corner_radii(theme.radius_px, p.group_orientation, p.group_position);
  const InputMenuFrameColors colors =
      input_menu_frame_colors(theme, p.variant, accent, focused, p.highlight, p.disabled);
  frame.bg(colors.background).border_color(colors.border);
  if (colors.hover) {
    fw::StyleRefinement hovered;
    hovered.background = fw::Fill(*colors.hover);
    frame = fw::Div(std::move(frame).hover(std::move(hovered)));
  }
  // The focus ring is a shadow without blur, 3 px wide, so it takes no space in the layout.
  if (focused && p.variant != InputVariant::none) {
    frame.shadow({fw::BoxShadow{{0, 0}, 0, 3, input_menu_alpha(accent, 0.25f), false}});
  }
  if (p.disabled) frame.opacity(0.75f);

  // The measuring element: the control's bounds for the popup.
  frame.child(fw::div()
                  .absolute()
                  .top(fw::px(0))
                  .left(fw::px(0))
                  .w(fw::percent(100))
                  .h(fw::percent(100))
                  .on_bounds([state, open](const fw::Bounds& b, fw::Window& w, fw::App& a) {
                    // Runs once the layout of this frame is known, which is after the popup below
                    // was built. The popup therefore uses the bounds recorded last, and a change
                    // while open leads to another render.
                    record_anchor_bounds(state, open, b, w, a);
                  }));

  const InputMenuSlots slots = input_menu_slots(p);
  const float icon_size = std::max(m.line_height, 1.0f);
  // The front holds one thing: a custom element comes before the icon or spinner, and the avatar
  // is used if there is neither.
  if (p.leading_element) {
    frame.child(std::move(*p.leading_element));
  } else if (slots.leading) {
    Icon glyph = Icon(*slots.leading).size(icon_size).color(theme.text_faint);
    // A chained setter returns the icon itself: it is never assigned back to it.
    if (slots.leading_spins) (void)std::move(glyph).spin_key(fw::child_id(p.id, "leading-spin"));
    frame.child(fw::AnyElement(std::move(glyph)));
  } else if (p.avatar) {
    frame.child(
        render_input_menu_avatar(*p.avatar, m.line_height, m.avatar_text_size, window, app));
  }

  if (multiple) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      // Looked up in the unfiltered groups, as the search may be hiding the chosen item at the
      // moment.
      const std::string tag_label = input_menu_value_label(*all_groups, values[i]);
      const bool tag_highlighted = s.highlighted_tag == i;
      // Kind and index must both match, so hovering one tag's control does not colour the others
      // or the clear control.
      const bool delete_hovered =
          !p.disabled && s.hovered == HoverTarget{HoverTarget::Kind::Tag, i};
      fw::accessibility::Properties tag_a11y;
      tag_a11y.role = fw::accessibility::Role::ListItem;
      tag_a11y.name = tag_label;
      fw::Div tag = fw::div()
                        .id(fw::child_id(p.id, "tag-" + std::to_string(i)))
                        .flex()
                        .flex_row()
                        .items_center()
                        .min_w(fw::px(0))
                        .gap(fw::px(2))
                        .py(fw::px(1))
                        .px_(fw::px(5))
                        .border(1)
                        .border_color(theme.line_strong)
                        .rounded(4)
                        .bg(tag_highlighted ? theme.surface_emphasis : theme.surface_raised)
                        .text_color(theme.text_body)
                        .font_weight(500)
                        .text_size(fw::px(m.tag_text_size))
                        .line_height(input_menu_line(m.tag_line_height))
                        .accessibility(std::move(tag_a11y));
      fw::accessibility::Properties delete_a11y;
      delete_a11y.role = fw::accessibility::Role::Button;
      delete_a11y.name = "Remove " + tag_label;
      fw::Div remove = fw::div()
                           .id(fw::child_id(p.id, "tag-delete-" + std::to_string(i)))
                           .flex()
                           .items_center()
                           .rounded(2)
                           .text_color(theme.text_faint)
                           .accessibility(std::move(delete_a11y));
      if (p.disabled) {
        tag.opacity(0.75f);
      } else {
        remove.cursor(input_menu_press_cursor(theme));
        fw::StyleRefinement over;
        over.background = fw::Fill(input_menu_alpha(theme.surface_emphasis, 0.75f));
        over.text.color = theme.text_body;
        remove =
            fw::Div(std::move(remove)
                        .hover(std::move(over))
                        .on_hover([state, i](bool over_it, fw::Window&, fw::App& a) {
                          // The hover style above covers the background and the text colour. The
                          // icon is given its colour explicitly, so the hover is also kept in the
                          // state and read at the next render.
                          track_hover(state, {HoverTarget::Kind::Tag, i}, over_it, a);
                        })
                        .on_click([state, i](const fw::ClickEvent&, fw::Window& w, fw::App& a) {
                          remove_tag_on_click(state, i, w, a);
                        }));
        tag = fw::Div(std::move(tag).on_click(
            [state, input = p.input, i](const fw::ClickEvent&, fw::Window& w, fw::App& a) {
              input_menu_focus_input(state, input, i, w, a);
            }));
      }
      remove.child(Icon(p.delete_icon)
                       .size(std::max(m.text_size, 1.0f))
                       .color(delete_hovered ? theme.text_body : theme.text_faint));
      tag.child(input_menu_one_line().child(tag_label))
          .child(p.disabled ? fw::AnyElement(std::move(remove))
                            : input_menu_press_stopper(fw::AnyElement(std::move(remove))));
      frame.child(std::move(tag));
    }
  }

  // The input area.
  fw::accessibility::Properties area_a11y;
  area_a11y.role = fw::accessibility::Role::ComboBox;
  area_a11y.name = label;
  area_a11y.value = input_text;
  area_a11y.placeholder = p.placeholder.value_or(std::string());
  area_a11y.disabled = p.disabled;
  area_a11y.expanded = open;
  area_a11y.required = p.required || (p.field && p.field->required);
  // The basis is the width the input asks for before growing or shrinking: at a text size of 14 it
  // is 158 px, from 158.06. In a wrapping frame the input moves to a new line when less than that
  // is left beside the tags.
  fw::Div area = fw::div()
                     .id(fw::child_id(p.id, "input"))
                     .flex_grow(1)
                     .flex_shrink(1)
                     .flex_basis(fw::px(std::floor(m.text_size * 11.29f)))
                     .min_w(fw::px(0))
                     .h(fw::px(m.line_height))
                     .overflow_hidden()
                     .accessibility(std::move(area_a11y));
  area = form_control_apply_field(std::move(area), p.field);
  // A disabled control draws its text as plain content and does not mount the input, so there is
  // nothing in it to type into.
  if (!p.disabled) {
    fw::Div holder = fw::div().relative().size_full().child(fw::AnyElement(fw::AnyView(p.input)));
    // The placeholder lies over the input's view. Tags already show that something is chosen, so
    // it is left out beside them.
    if (input_text.empty() && p.placeholder && !(multiple && !values.empty())) {
      holder.child(input_menu_one_line()
                       .absolute()
                       .top(fw::px(0))
                       .left(fw::px(0))
                       .w(fw::percent(100))
                       .text_color(theme.text_faint)
                       .child(*p.placeholder));
    }
    area.child(std::move(holder));
  } else if (!input_text.empty()) {
    area.child(input_menu_one_line().text_color(theme.text_strong).child(input_text));
  } else if (p.placeholder) {
    area.child(input_menu_one_line().text_color(theme.text_faint).child(*p.placeholder));
  }
  frame.child(std::move(area));
  for (fw::AnyElement& child : p.children) frame.child(std::move(child));

  // Clear control or trigger.
  const bool something_to_clear = p.free_text ? !input_text.empty() : !values.empty();
  // The clear control takes the trigger's place and does not stand next to it. With free text it
  // depends on the text, otherwise on the chosen values, so a typed search alone does not bring it
  // up.
  if (p.clear && !p.disabled && something_to_clear) {
    const bool hovered = s.hovered == HoverTarget{HoverTarget::Kind::ClearButton, 0};
    fw::accessibility::Properties clear_a11y;
    clear_a11y.role = fw::accessibility::Role::Button;
    clear_a11y.name = "Clear";
    frame.child(input_menu_press_stopper(fw::AnyElement(
        fw::div()
            .id(fw::child_id(p.id, "clear"))
            .flex()
            .items_center()
            .cursor(input_menu_press_cursor(theme))
            .accessibility(std::move(clear_a11y))
            .on_hover([state](bool over, fw::Window&, fw::App& a) {
              track_hover(state, {HoverTarget::Kind::ClearButton, 0}, over, a);
            })
            .on_click([state, input = p.input](const fw::ClickEvent&, fw::Window& w, fw::App& a) {
              // Ends the click here, so that clearing does not also count as a click on an element
              // around it.
              w.stop_propagation();
              input_menu_clear(state, input, w, a);
            })
            .child(Icon(p.clear_icon)
                       .size(icon_size)
                       .color(hovered ? theme.text_body : theme.text_muted)))));
  } else if (slots.trailing) {
    fw::accessibility::Properties trigger_a11y;
    trigger_a11y.role = fw::accessibility::Role::Button;
    trigger_a11y.name = translate_in_current_locale("inputMenu.trigger", {}, app);
    Icon glyph = Icon(*slots.trailing).size(icon_size).color(theme.text_faint);
    // Both states set a rotation under one key, 0 when closed, so the icon has a value to turn
    // back to.
    if (p.trailing_icon_rotation != 0) {
      (void)std::move(glyph)
          .rotation(open ? p.trailing_icon_rotation : 0.0f)
          .rotation_key(fw::child_id(p.id, "trailing-rotation"));
    }
    if (slots.trailing_spins) (void)std::move(glyph).spin_key(fw::child_id(p.id, "trailing-spin"));
    fw::Div trigger = fw::div()
                          .id(fw::child_id(p.id, "trigger"))
                          .flex()
                          .items_center()
                          .accessibility(std::move(trigger_a11y));
    if (!p.disabled) {
      trigger = fw::Div(
          std::move(trigger)
              .cursor(input_menu_press_cursor(theme))
              .on_click([state, input = p.input](const fw::ClickEvent&, fw::Window& w, fw::App& a) {
                toggle_from_trigger(state, input, w, a);
              }));
    }
    trigger.child(fw::AnyElement(std::move(glyph)));
    frame.child(p.disabled ? fw::AnyElement(std::move(trigger))
                           : input_menu_press_stopper(fw::AnyElement(std::move(trigger))));
  }

  // The frame's listeners.
  if (!p.disabled) {
    // Tags follow the reading direction, so in a right-to-left window the Left key goes to the
    // next tag and Right to the previous one.
    const bool rtl = window.layout_direction() == fw::layout::Direction::Rtl;
    // Builds the listeners for Up and Down, which differ only in the sign. They copy what they
    // need, as `p` does not outlive the render.
    auto step = [state, input = p.input, loop = p.loop_highlight](int by) {
      return [state, input, loop, by](const fw::Action&, fw::Window& w, fw::App& a) {
        input_menu_open_or_step(state, input, by, loop, w, a);
      };
    };
    auto tags = [state, input = p.input](TagKey key) {
      return [state, input, key](const fw::Action&, fw::Window& w, fw::App& a) {
        // A key that the tags do not use goes on to the text input, where Backspace, for example,
        // edits the text as usual.
        if (!tag_key(state, input, key, w, a)) w.propagate();
      };
    };
    // The keys are captured on the way down to the focused input. Listening after it would be too
    // late, as the input has its own actions for the same keys and would already have moved the
    // caret or edited the text.
    frame = fw::Div(
        std::move(frame)
            .on_mouse_down(fw::MouseButton::Left,
                           input_menu_focus_text(state, p.input, p.open_on_click))
            .capture_key_down(input_menu_dismiss_key(state, p.input))
            .capture_action("vorl_text_input::Up", step(-1))
            .capture_action("vorl_text_input::Down", step(1))
            .capture_action("vorl_text_input::Enter", input_menu_confirm(state, p.input))
            .capture_action("vorl_text_input::Backspace", tags(TagKey::Backspace))
            .capture_action("vorl_text_input::Delete", tags(TagKey::Delete))
            .capture_action("vorl_text_input::Left", tags(rtl ? TagKey::Next : TagKey::Previous))
            .capture_action("vorl_text_input::Right", tags(rtl ? TagKey::Previous : TagKey::Next)));
  }

  // 21, 22. The popup.
  const OverlayPresence presence = use_presence_state(fw::child_id(p.id, "content-fade"), open,
                                                      kInputMenuFadeNs, true, true, window, app);
  const std::optional<fw::Bounds> anchor = *s.anchor_bounds;
  // A closing menu stays mounted until its fade ends and is drawn with `open` false. There is no
  // popup before the control's bounds have been recorded. Hiding goes by selectable entries: a
  // create row keeps the popup up, while disabled items alone do not.
  if (presence.mounted && anchor && !(p.hide_when_empty && navigable_count == 0)) {
    InputMenuPopupInput in;
    // The pointer is good because the content is built within this call; `rows` and `navigable`
    // are given up here, as nothing after this needs them.
    in.props = &p;
    in.rows = std::move(rows);
    in.navigable = std::move(navigable);
    in.navigable_count = navigable_count;
    in.highlighted = highlighted;
    in.open = open;
    in.search_term = search_term;
    in.metrics = m;
    in.size = p.size;
    in.label = label;
    in.values = values;
    in.anchor = *anchor;
    in.presence = presence;
    frame.child(render_input_menu_content(std::move(in), state, theme, window, app));
  }
  return fw::AnyElement(std::move(frame));
}

}  // namespace vorl::components
