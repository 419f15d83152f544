/*
 * Turns parsed document nodes into UI elements. render_node picks a builder by node kind; builders
 * for nodes with children call render_blocks, which comes back to render_node for each child, so
 * nesting in the document becomes recursion here. All of them share one mutable ProseContext,
 * which carries the theme, the id prefix, the counters and the inline text metrics. A builder that
 * needs other metrics swaps them in, builds its text and puts the old ones back before anything
 * else is drawn. Scroll positions and copy states outlive a render as element state in the window,
 * keyed by ids made from the context's prefix.
 */
#include "ui-library/components/markdown/prose.h"

#include <algorithm>
#include <cctype>

#include "framework/element/div.h"
#include "ui-library/components/action/kbd.h"
#include "ui-library/components/data_display/avatar.h"
#include "ui-library/components/data_display/badge.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/icon_names.h"
#include "ui-library/components/layout/breakpoints.h"
#include "ui-library/components/markdown/code_block.h"
#include "ui-library/components/markdown/mdc.h"
#include "ui-library/components/markdown/prose_components.h"
#include "ui-library/components/scroll_spring.h"
#include "ui-library/theme/variant_colors.h"

namespace vorl::components {
namespace {

using fw::percent;
using fw::px;
using fw::rems;

fw::LineHeight prose_lh_px(float v) { return {fw::LineHeight::Unit::Px, v}; }
fw::LineHeight prose_lh_rem(float v) { return {fw::LineHeight::Unit::Rem, v}; }

// Writes the given style, whichever it is: block quotes pass Italic, and tables pass Normal.
void prose_italic(fw::Div& d, fw::FontStyle style) { d.style().text.font_style = style; }

fw::AnyElement prose_paragraph(ProseContext& cx, const RichText& text) {
  return fw::AnyElement(fw::div().child(fw::AnyElement(build_text_element(cx, text, 0))));
}

fw::AnyElement prose_heading(ProseContext& cx, const HeadingNode& h) {
  // The counter is read before the text is built, so the heading's id does not depend on what
  // building the text does to the counter.
  const std::size_t n = cx.text_block_counter;
  struct Level {
    float font_rem, line_rem;
    ProseMetrics metrics;
  };
  // Levels 1 to 3 have their own row, and any other level takes the last one. The first metric
  // repeats the font size in pixels at 16 px per rem (2.25 x 16 = 36, 1.125 x 16 = 18), so a
  // change to one needs the same change to the other.
  const Level level = h.level == 1   ? Level{2.25f, 2.5f, {36, 14, 20, 500}}
                      : h.level == 2 ? Level{1.5f, 2.0f, {24, 20, 28, 700}}
                      : h.level == 3 ? Level{1.25f, 1.75f, {20, 18, 24, 700}}
                                     : Level{1.125f, 1.75f, {18, 14, 20, 500}};
  // The metrics apply to this one text. Without the swap back, the blocks drawn after the heading
  // would be built with heading sizes.
  const ProseMetrics old = prose_swap_metrics(cx, level.metrics);
  SelectableText text = build_text_element(cx, h.text, 0);
  prose_swap_metrics(cx, old);
  fw::accessibility::Properties props;
  props.role = fw::accessibility::Role::Heading;
  props.level = h.level;
  fw::Div box = fw::div()
                    .id(named_child_id(cx, "heading", n))
                    .font_weight(700)
                    .text_color(cx.theme.text_strong)
                    .text_size(rems(level.font_rem))
                    .line_height(prose_lh_rem(level.line_rem))
                    .accessibility(std::move(props));
  box.child(fw::AnyElement(std::move(text)));
  // Without a scroll spy nobody needs the heading's position, so no bounds callback is attached.
  if (!cx.scroll_spy) return fw::AnyElement(std::move(box));
  // The callback holds its own copies of the spy handle and the heading id, because it runs after
  // this function has returned and must not refer to the context or the node.
  return fw::AnyElement(std::move(box).on_bounds(
      [spy = cx.scroll_spy, id = h.id](const fw::Bounds& b, fw::Window&, fw::App&) {
        record_scrollspy_section(*spy, id, b);
      }));
}

fw::AnyElement prose_block_quote(ProseContext& cx, const BlockQuoteNode& q, fw::Window& window,
                                 fw::App& app) {
  fw::Div box = fw::div().border_l(4).border_color(cx.theme.line_strong).pl(rems(1));
  prose_italic(box, fw::FontStyle::Italic);
  // The children get normal, not tight, margins. The first has no top margin, so the quote's
  // border starts level with its text.
  for (auto& child : render_blocks(cx, q.children, false, window, app)) box.child(std::move(child));
  return fw::AnyElement(std::move(box));
}

fw::AnyElement prose_alert(ProseContext& cx, const AlertQuoteNode& a, fw::Window& window,
                           fw::App& app) {
  const theme::ResolvedTheme& th = cx.theme;
  fw::Hsla color;
  std::string icon;
  // Each kind sets both the colour and the icon. The colour then serves for the icon, the border,
  // the fill and, after adjustment, the text.
  switch (a.alert) {
    case AlertKind::Note:
      color = th.info;
      icon = map_icon_to_set(cx.icon_set, "i-lucide-info");
      break;
    case AlertKind::Tip:
      color = th.success;
      icon = map_icon_to_set(cx.icon_set, "i-lucide-lightbulb");
      break;
    case AlertKind::Important:
      color = th.primary;
      icon = "i-lucide-message-square-warning";  // not a themed key: always this icon
      break;
    case AlertKind::Warning:
      color = th.warning;
      icon = map_icon_to_set(cx.icon_set, "i-lucide-triangle-alert");
      break;
    case AlertKind::Caution:
      color = th.error;
      icon = map_icon_to_set(cx.icon_set, "i-lucide-circle-alert");
      break;
  }
  const fw::Hsla text = prose_note_text_color(color, cx.dark);
  // Taken before the children are rendered, so the alert's id does not depend on how many text
  // blocks its body holds.
  const std::size_t n = cx.text_block_counter;
  fw::accessibility::Properties props;
  props.role = fw::accessibility::Role::Note;
  // The zero minimum width lets the column shrink below its content's natural width, so long text
  // wraps instead of pushing the row wider.
  fw::Div content = fw::div().flex_1().min_w(px(0));
  for (auto& child : render_blocks(cx, a.children, false, window, app)) content.child(std::move(child));
  // Border and fill are the alert colour at 25 % and 10 % of its alpha, while the icon keeps it in
  // full. The icon's 4 px top margin centres it on the first line: (24 - 16) / 2 = 4.
  return fw::AnyElement(
      fw::div()
          .id(named_child_id(cx, "alert", n))
          .accessibility(std::move(props))
          .flex()
          .flex_row()
          .items_start()
          .gap(rems(0.5f))
          .py(rems(0.75f))
          .px_(rems(1))
          .border(1)
          .rounded(0.375f * 16)
          .border_color(prose_tinted(color, 0.25f))
          .bg(prose_tinted(color, 0.1f))
          .text_color(text)
          .text_size(rems(0.875f))
          .line_height(prose_lh_px(24))
          .child(fw::AnyElement(fw::div().flex_none().mt(px(4)).child(
              fw::AnyElement(Icon(icon).size(16).color(color)))))
          .child(fw::AnyElement(std::move(content))));
}

// Looks at the entry's direct children only, so a paragraph inside a nested list or quote is not
// found. The pointer refers into the entry and is valid as long as the entry is; it is null when
// there is no paragraph.
const RichText* prose_first_paragraph(const ListEntry& entry) {
  for (const Node& child : entry.children) {
    if (const auto* p = child.as<ParagraphNode>()) return &p->text;
  }
  return nullptr;
}

// Each item becomes a row of a fixed marker column and a content column that takes the remaining
// width. The marker is a checkbox, a number or a bullet, tested in that order, so a task in a
// numbered list shows its box and no number.
fw::AnyElement prose_list(ProseContext& cx, const ListNode& list, fw::Window& window, fw::App& app) {
  std::vector<fw::AnyElement> rows;
  float previous_spacing = 0;
  for (std::size_t i = 0; i < list.items.size(); ++i) {
    const ListEntry& entry = list.items[i];
    const float spacing = entry.loose ? 20 : 6;
    // The gap between two items is the larger of their spacings, not the sum, and the first item
    // has none. Items that are tight, loose, tight get tops of 0, 20 and 20.
    const float top = i == 0 ? 0 : std::max(previous_spacing, spacing);
    previous_spacing = spacing;
    const bool task = entry.task != TaskState::NotTask;
    // Markers are pushed to the right edge of a 24 px column, so numbers of different lengths end
    // at the same place and the item texts line up.
    fw::Div marker = fw::div().w(px(24)).flex_none().flex().justify_end().pr(px(task ? 6 : 5));
    if (task) {
      const bool checked = entry.task == TaskState::Checked;
      fw::accessibility::Properties props;
      props.role = fw::accessibility::Role::Checkbox;
      props.checked = checked ? fw::accessibility::Toggle::True : fw::accessibility::Toggle::False;
      // The checkbox is announced with the item's first paragraph; an item without one leaves the
      // name unset.
      if (const RichText* first = prose_first_paragraph(entry)) props.name = first->text;
      // The 7 px top margin puts the centre of the 14 px box 14 px below the row's top. The plain
      // bullet has the same centre (11 + 6 / 2), so the two margins belong together.
      fw::Div box = fw::div()
                        .id(named_child_id(cx, "task", cx.text_block_counter))
                        .accessibility(std::move(props))
                        .size(px(14))
                        .mt(px(7))
                        .rounded(4)
                        .border(1)
                        .flex()
                        .items_center()
                        .justify_center();
      if (checked) {
        box.bg(cx.theme.primary).border_color(cx.theme.primary).child(
            fw::AnyElement(Icon("i-lucide-check").size(10).color(cx.theme.text_inverse)));
      } else {
        box.border_color(cx.theme.line_strong);
      }
      marker.child(fw::AnyElement(std::move(box)));
    } else if (list.start) {
      // Numbers count on from the list's start by position: a start of 3 gives "3.", "4.", "5.".
      marker.child(fw::AnyElement(fw::div().text_color(cx.theme.text_muted).child(
          fw::AnyElement(std::to_string(*list.start + i) + "."))));
    } else {
      marker.child(fw::AnyElement(
          fw::div().size(px(6)).rounded(10000).mt(px(11)).bg(cx.theme.line_strong)));
    }
    fw::Div content = fw::div().flex_1().min_w(px(0)).pl(px(6));
    // Blocks inside an item are always laid out tight, even in a loose item; looseness changes
    // only the gap between items.
    for (auto& child : render_blocks(cx, entry.children, true, window, app)) {
      content.child(std::move(child));
    }
    rows.push_back(fw::AnyElement(fw::div()
                                      .mt(px(top))
                                      .flex()
                                      .flex_row()
                                      .items_start()
                                      .child(fw::AnyElement(std::move(marker)))
                                      .child(fw::AnyElement(std::move(content)))));
  }
  fw::accessibility::Properties props;
  props.role = fw::accessibility::Role::List;
  return fw::AnyElement(fw::div()
                            .id(named_child_id(cx, "list", cx.text_block_counter))
                            .accessibility(std::move(props))
                            .flex()
                            .flex_col()
                            .children(std::move(rows)));
}

// Builds the cells row by row into one flat list and lets the grid place them by its column count.
// Each row must therefore supply exactly `columns` cells, or the following rows would shift
// sideways.
fw::AnyElement prose_table(ProseContext& cx, const TableNode& table, fw::Window& window,
                           fw::App& app) {
  const fw::ElementId scroll_id = named_child_id(cx, "table", cx.text_block_counter);
  // At least one column, so that the grid is never asked for zero columns and the comparisons with
  // the last column hold.
  const std::size_t columns = std::max<std::size_t>(1, table.columns());
  // Row 0 is the header and the body rows follow it, so a table with no body still draws one row.
  const std::size_t row_count = 1 + table.body_rows();
  // Stands in for the cells missing from a short row. It is static so that the reference taken in
  // the loop stays valid.
  static const RichText kEmpty;
  std::vector<fw::AnyElement> cells;
  // 0.375 rem at 16 px per rem, which is 6 px. The corner cells and the scroll box use the same
  // value so that their outlines match.
  const float radius = 0.375f * 16;
  for (std::size_t r = 0; r < row_count; ++r) {
    const std::span<const RichText> row = table.row_at(r);
    const bool header = r == 0;
    const bool last_row = r + 1 == row_count;
    for (std::size_t k = 0; k < columns; ++k) {
      const RichText& cell = k < row.size() ? row[k] : kEmpty;
      // Columns without a stated alignment are left-aligned.
      const ColumnAlign align = k < table.alignments.size() ? table.alignments[k] : ColumnAlign::Left;
      const std::uint8_t align_byte = align == ColumnAlign::Center  ? 1
                                      : align == ColumnAlign::Right ? 2
                                                                    : 0;
      const ProseMetrics old =
          prose_swap_metrics(cx, ProseMetrics{14, header ? 14.0f : 12.0f, 20, 500});
      SelectableText text = build_text_element(cx, cell, align_byte);
      prose_swap_metrics(cx, old);
      fw::Div box = fw::div()
                        .py(rems(0.75f))
                        .px_(rems(1))
                        .text_size(rems(0.875f))
                        .line_height(prose_lh_rem(1.25f))
                        .border_color(cx.theme.line_subtle)
                        .border_r(1)
                        .border_b(1);
      // Every cell draws its right and bottom edge; only the first column adds a left edge and
      // only the header a top one. Neighbouring cells thus share one 1 px line instead of doubling
      // it.
      if (k == 0) box.border_l(1);
      if (header) {
        box.border_t(1).bg(cx.theme.surface_subtle).font_weight(600).text_color(
            cx.theme.text_strong);
      }
      if (align == ColumnAlign::Center) box.text_align(fw::TextAlign::Center);
      if (align == ColumnAlign::Right) box.text_align(fw::TextAlign::Right);
      // The four tests are independent, so one cell can match several: in a table with only a
      // header, the header row is also the last row and is rounded at the bottom too.
      auto& corners = box.style().corner_radii;
      if (header && k == 0) corners.top_left = radius;
      if (header && k + 1 == columns) corners.top_right = radius;
      if (last_row && k == 0) corners.bottom_left = radius;
      if (last_row && k + 1 == columns) corners.bottom_right = radius;
      box.child(fw::AnyElement(std::move(text)));
      cells.push_back(fw::AnyElement(std::move(box)));
    }
  }
  fw::Div grid = fw::div()
                     .grid(static_cast<std::uint16_t>(std::min<std::size_t>(columns, 65535)))
                     .grid_content_columns()
                     .min_w(percent(100));
  // Set explicitly because a table can stand inside a block quote, whose box is set in italics.
  prose_italic(grid, fw::FontStyle::Normal);
  for (auto& cell : cells) grid.child(std::move(cell));
  // The same handle goes to the scroll box and to the spring, so both work on one scroll position.
  // Its key lies under the table's id, which keeps the position between renders.
  const fw::ScrollHandle handle = prose_scroll_handle(child_id(scroll_id, "scroll"), window);
  fw::accessibility::Properties props;
  props.role = fw::accessibility::Role::Table;
  fw::Div scroll = fw::div()
                       .id(scroll_id)
                       .accessibility(std::move(props))
                       .w_full()
                       .rounded(radius)
                       .overflow_x_scroll()
                       .track_scroll(handle)
                       .child(fw::AnyElement(std::move(grid)));
  (void)app;
  return fw::AnyElement(attach_spring_scroll(std::move(scroll), handle, 1, window));
}

fw::AnyElement prose_image(ProseContext& cx, const ImageNode& image) {
  // Tested before the address is handed on to the image element, so a refused source never gets
  // that far.
  if (!markdown_image_allowed(image.url)) {
    // The picture is not loaded: its description stands in as a line of text.
    RichText alt;
    push_styled_text(alt, image.alt, TextStyle{});
    return prose_paragraph(cx, alt);
  }
  fw::accessibility::Properties props;
  props.role = fw::accessibility::Role::Image;
  props.name = image.alt;
  return fw::AnyElement(fw::div()
                            .id(named_child_id(cx, "image", cx.text_block_counter))
                            .accessibility(std::move(props))
                            .w_full()
                            .rounded(0.375f * 16)
                            .overflow_hidden()
                            .child(icon_or_image_element(image.url, 768, 512)));
}

fw::AnyElement prose_footnote(ProseContext& cx, const FootnoteNode& f, fw::Window& window,
                              fw::App& app) {
  fw::Div body = fw::div().flex_1().min_w(px(0));
  // Footnote bodies use tight margins, as list items do.
  for (auto& child : render_blocks(cx, f.children, true, window, app)) body.child(std::move(child));
  return fw::AnyElement(fw::div()
                            .flex()
                            .flex_row()
                            .gap(rems(0.5f))
                            .text_size(rems(0.875f))
                            .line_height(prose_lh_rem(1.25f))
                            .text_color(cx.theme.text_muted)
                            .child(fw::AnyElement(fw::div().flex_none().child(
                                fw::AnyElement(f.label + "."))))
                            .child(fw::AnyElement(std::move(body))));
}

// The default slot's trimmed source comes first, and the "label" prop counts only when that is
// empty. Asterisks are then cut from both ends, since the source is raw markdown: "**New**" gives
// "New", while "a*b" stays as it is.
std::string prose_badge_label(const ComponentNode& c) {
  std::string label;
  if (const Slot* slot = find_default_slot(c.slots)) label = std::string(trim_white(slot->source));
  if (label.empty()) label = find_prop(c.props, "label").value_or("");
  const std::size_t first = label.find_first_not_of('*');
  // Reached for an empty label and for one made of asterisks only; both give an empty string.
  if (first == std::string::npos) return {};
  const std::size_t last = label.find_last_not_of('*');
  return label.substr(first, last - first + 1);
}

// Matches the component's name against the known ones in turn. Small components are built here,
// larger ones go to their own renderer, and any other name falls through to the end.
fw::AnyElement prose_component(ProseContext& cx, const ComponentNode& c, fw::Window& window,
                               fw::App& app) {
  const std::string& name = c.name;
  if (name == "kbd") {
    return fw::AnyElement(
        fw::div().flex().child(fw::AnyElement(Kbd(find_prop(c.props, "value").value_or("")))));
  }
  if (name == "icon") {
    const auto icon = find_prop(c.props, "name");
    // An icon without a name draws an empty container, so the caller still gets one element for
    // the node.
    if (!icon) return fw::AnyElement(fw::div());
    return fw::AnyElement(Icon(*icon).size(16).color(cx.theme.text_strong));
  }
  if (name == "badge") {
    Badge badge;
    badge.label = prose_badge_label(c);
    theme::ColorRole color = theme::ColorRole::Primary;
    if (auto prop = find_prop(c.props, "color")) {
      // A colour name that cannot be parsed keeps Primary, the same as a missing prop.
      color = theme::parse_color_name(*prop).value_or(color);
    }
    fw::StyleRefinement pill;
    pill.corner_radii = {10000.0f, 10000.0f, 10000.0f, 10000.0f};
    badge.color = color;
    badge.color_set = true;
    badge.variant = theme::ColorVariant::Subtle;
    badge.variant_set = true;
    badge.style = std::move(pill);
    return fw::AnyElement(fw::div().flex().child(fw::AnyElement(std::move(badge))));
  }
  if (name == "card-group") {
    // Two columns once the reached breakpoint is 640 or wider, otherwise one.
    const float columns = reached_breakpoint_width(window) >= 640 ? 2 : 1;
    std::vector<fw::AnyElement> children;
    for (const Node& child : default_slot_children(c.slots)) {
      // Calls render_node directly rather than render_blocks: the grid's gap spaces the cards, and
      // block margins would add to it.
      children.push_back(render_node(cx, child, window, app));
    }
    return fw::AnyElement(fw::div()
                              .grid(static_cast<std::uint16_t>(columns))
                              .gap(rems(1.25f))
                              .children(std::move(children)));
  }
  if (name == "field-group") {
    const auto& nodes = default_slot_children(c.slots);
    std::vector<fw::AnyElement> children;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      fw::Div box = fw::div();
      // The divider and its top padding belong to every field but the first, the bottom padding to
      // every field but the last. Each divider therefore has 1.25 rem on both sides, and a single
      // field has neither line nor padding.
      if (i > 0) box.border_t(1).border_color(cx.theme.line).pt(rems(1.25f));
      if (i + 1 < nodes.size()) box.pb(rems(1.25f));
      box.child(render_node(cx, nodes[i], window, app));
      children.push_back(fw::AnyElement(std::move(box)));
    }
    return fw::AnyElement(fw::div().flex().flex_col().children(std::move(children)));
  }
  if (name == "accordion") return render_prose_accordion(cx, c, window, app);
  if (name == "collapsible") return render_prose_collapsible(cx, c, window, app);
  if (name == "tabs") return render_prose_tabs(cx, c, window, app);
  if (name == "code-group") return render_prose_code_group(cx, c, window, app);
  if (name == "code-collapse") return render_prose_code_collapse(cx, c, window, app);
  if (name == "code-preview") return render_prose_code_preview(cx, c, window, app);
  if (name == "code-tree") return prose_code_tree(cx, c, window, app);
  if (name == "card") return prose_card(cx, c, window, app);
  if (name == "field") return render_prose_field(cx, c, window, app);
  if (name == "steps") return render_prose_steps(cx, c, window, app);
  if (name == "prompt") return render_prose_prompt(cx, c, window, app);
  if (name == "callout") {
    std::optional<theme::SemanticColor> color;
    // A missing prop and an unknown colour name both reach the callout as no colour.
    if (auto prop = find_prop(c.props, "color")) color = theme::parse_color_name(*prop);
    return render_prose_callout(cx, color, find_prop(c.props, "icon"), c, window, app);
  }
  // A component name that is a callout with a preset colour and default icon. For these names a
  // "color" prop is not read.
  struct Alias {
    const char* name;
    theme::SemanticColor color;
    const char* icon;
  };
  static constexpr Alias kAliases[] = {
      {"note", theme::ColorRole::Info, "i-lucide-info"},
      {"tip", theme::ColorRole::Success, "i-lucide-lightbulb"},
      {"warning", theme::ColorRole::Warning, "i-lucide-triangle-alert"},
      {"caution", theme::ColorRole::Error, "i-lucide-circle-alert"},
  };
  for (const Alias& alias : kAliases) {
    if (name != alias.name) continue;
    // An "icon" prop is used as written; only the default icon is mapped through the context's
    // icon set.
    std::string icon = find_prop(c.props, "icon").value_or(map_icon_to_set(cx.icon_set, alias.icon));
    return render_prose_callout(cx, alias.color, std::move(icon), c, window, app);
  }
  // Names without a renderer here: the default slot's blocks.
  return fw::AnyElement(fw::div().flex().flex_col().children(
      render_blocks(cx, default_slot_children(c.slots), false, window, app)));
}

}  // namespace

// Returns the previous metrics so that the caller can pass them back to a second call as the
// restore step. As each caller holds its own copy, swaps can nest, provided they are undone in
// reverse order.
ProseMetrics prose_swap_metrics(ProseContext& cx, ProseMetrics next) {
  ProseMetrics old{cx.text_size, cx.code_size, cx.code_line_height, cx.code_weight};
  cx.text_size = next.text_size;
  cx.code_size = next.code_size;
  cx.code_line_height = next.code_line_height;
  cx.code_weight = next.code_weight;
  return old;
}

fw::Hsla prose_tinted(fw::Hsla c, float factor) {
  c.a *= factor;
  return c;
}

fw::Hsla prose_note_text_color(fw::Hsla c, bool dark) {
  // In a dark theme a lightness of 0.5 becomes 0.5 + 0.5 x 0.45 = 0.725, and in a light one 0.5 x
  // 0.8 = 0.4. A value between 0 and 1 stays in that range either way.
  c.l = dark ? c.l + (1 - c.l) * 0.45f : c.l * 0.8f;
  return c;
}

fw::Entity<use::ClipboardState> prose_copy_state(const fw::ElementId& id, fw::Window& window,
                                                 fw::App& app) {
  using Stored = std::optional<fw::Entity<use::Clipboard>>;
  const auto view = window.current_view();
  // The outer optional is empty on the first render under this id, and the inner one is empty
  // until a clipboard has been made.
  return window.with_element_state<Stored>(
      child_id(id, "copy"), [&](std::optional<Stored> existing, fw::Window&) {
        Stored stored = existing ? *existing : Stored{};
        auto handles = use::clipboard_for_element(app, view.value_or(fw::EntityId{}), stored);
        // The first half of the pair is returned to the caller. The second is kept as element
        // state, so the next render passes the same clipboard in again.
        return std::pair{handles.state, Stored{handles.clipboard}};
      });
}

fw::ScrollHandle prose_scroll_handle(const fw::ElementId& key, fw::Window& window) {
  // The first render under a key makes a new handle; later ones get the kept one back. Two scroll
  // areas with the same key would share it.
  return window.with_element_state<fw::ScrollHandle>(
      key, [](std::optional<fw::ScrollHandle> existing, fw::Window&) {
        fw::ScrollHandle h = existing ? *existing : fw::ScrollHandle();
        return std::pair{h, h};
      });
}

bool markdown_image_allowed(std::string_view url) {
  if (url.size() < 9) return false;
  std::string scheme(url.substr(0, 8));
  for (char& ch : scheme) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return scheme == "https://";
}

fw::ElementId named_child_id(const ProseContext& cx, std::string_view name, std::size_t n) {
  return child_id(cx.id_prefix, std::string(name) + "-" + std::to_string(n));
}

fw::ElementId child_element_id(ProseContext& cx, std::string_view prefix) {
  // The counter moves before it is used, so from 0 the first id ends in "-1". Each number depends
  // on the calls before it, so an added or skipped call shifts all later ids.
  ++cx.element_id_counter;
  return named_child_id(cx, prefix, cx.element_id_counter);
}

void append_inline_icon(RichText& text, const std::string& icon, std::optional<fw::Hsla> color,
                        float gap) {
  // Spans are byte ranges into the text, so the start must be read before the placeholder is
  // appended and the end after it. With 5 bytes of text and a placeholder of s bytes, the icon
  // covers 5 to 5 + s and the gap 5 + s to 5 + 2s.
  const std::size_t start = text.text.size();
  push_styled_text(text, kSpacer, TextStyle{});
  // Each placeholder is recorded twice: as a spacer, which marks it as not being real text, and as
  // a component span, which says what to draw there.
  text.spacers.push_back({start, text.text.size()});
  text.component_spans.push_back({start, text.text.size(), IconSpan{icon, color}});
  // The gap is a placeholder of its own with its own width; zero or a negative gap adds nothing.
  if (gap > 0) {
    const std::size_t gap_start = text.text.size();
    push_styled_text(text, kSpacer, TextStyle{});
    text.spacers.push_back({gap_start, text.text.size()});
    text.component_spans.push_back({gap_start, text.text.size(), GapSpan{gap}});
  }
}

// The first slot named "default" wins. The pointer refers into the given vector, so it must not be
// used after that vector changes or is gone.
const Slot* find_default_slot(const std::vector<Slot>& slots) {
  for (const Slot& slot : slots) {
    if (slot.name == "default") return &slot;
  }
  return nullptr;
}

const std::vector<Node>& default_slot_children(const std::vector<Slot>& slots) {
  // Static, so that the returned reference stays valid when there is no default slot.
  static const std::vector<Node> kNone;
  const Slot* slot = find_default_slot(slots);
  return slot ? slot->children : kNone;
}

// Each case dereferences the result of `as` without a null test, so a node's kind must always
// agree with the type it holds. A new kind needs a case here, or it draws as nothing.
fw::AnyElement render_node(ProseContext& cx, const Node& node, fw::Window& window, fw::App& app) {
  switch (node.kind()) {
    case NodeKind::Paragraph:
      return prose_paragraph(cx, node.as<ParagraphNode>()->text);
    case NodeKind::Heading:
      return prose_heading(cx, *node.as<HeadingNode>());
    case NodeKind::BlockQuote:
      return prose_block_quote(cx, *node.as<BlockQuoteNode>(), window, app);
    case NodeKind::AlertQuote:
      return prose_alert(cx, *node.as<AlertQuoteNode>(), window, app);
    case NodeKind::List:
      return prose_list(cx, *node.as<ListNode>(), window, app);
    case NodeKind::CodeBlock: {
      const auto& code = *node.as<CodeBlockNode>();
      return render_prose_code_block(cx, code.language, code.filename, code.code,
                                     CodeBlockOptions{true, true, true}, window, app);
    }
    case NodeKind::PipeTable:
      return prose_table(cx, *node.as<TableNode>(), window, app);
    case NodeKind::ImageBlock:
      return prose_image(cx, *node.as<ImageNode>());
    case NodeKind::Rule:
      return fw::AnyElement(fw::div().w_full().h(px(1)).bg(cx.theme.line));
    case NodeKind::FootnoteDefinition:
      return prose_footnote(cx, *node.as<FootnoteNode>(), window, app);
    case NodeKind::Component:
      return prose_component(cx, *node.as<ComponentNode>(), window, app);
  }
  // Reached only by a kind that no case handles; an empty container keeps the result one element
  // per node.
  return fw::AnyElement(fw::div());
}

fw::AnyElement render_spaced_block(ProseContext& cx, const Node& node, float top,
                                   fw::Window& window, fw::App& app) {
  return fw::AnyElement(
      fw::div().w_full().min_w(px(0)).mt(px(top)).child(render_node(cx, node, window, app)));
}

// Neighbouring margins collapse: the gap is the larger of the upper block's bottom and the lower
// block's top, so 20 and 32 give 32 rather than 52. The first block's top and the last block's
// bottom margin are dropped, which leaves outer spacing to the container. The result has one
// element per node, in order.
std::vector<fw::AnyElement> render_blocks(ProseContext& cx, const std::vector<Node>& nodes,
                                          bool tight, fw::Window& window, fw::App& app) {
  std::vector<fw::AnyElement> out;
  out.reserve(nodes.size());
  float previous_bottom = 0;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const BlockMargins margins = block_margins(nodes[i], tight);
    out.push_back(render_spaced_block(
        cx, nodes[i], i == 0 ? 0 : std::max(previous_bottom, margins.top), window, app));
    previous_bottom = margins.bottom;
  }
  return out;
}

}  // namespace vorl::components
