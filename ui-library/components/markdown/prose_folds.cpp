// Accordion, collapsible, tabs, code group, code collapse and code preview.

#include <algorithm>
#include <limits>
#include <memory>

#include "framework/app/app.h"
#include "framework/element/div.h"
#include "framework/window/window_host.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/forms/accordion.h"
#include "ui-library/components/forms/collapsible.h"
#include "ui-library/components/forms/tabs.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/icon_names.h"
#include "ui-library/components/markdown/code_block.h"
#include "ui-library/components/markdown/mdc.h"
#include "ui-library/components/markdown/prose.h"
#include "ui-library/components/markdown/prose_components.h"
#include "ui-library/components/providers.h"
#include "ui-library/components/scroll_spring.h"
#include "ui-library/validate/locale.h"

namespace vorl::components {
namespace {

using fw::px;
using fw::rems;

fw::LineHeight fold_lh_px(float v) { return {fw::LineHeight::Unit::Px, v}; }
fw::LineHeight fold_lh_rem(float v) { return {fw::LineHeight::Unit::Rem, v}; }

fw::Cursor fold_cursor(fw::App& app) {
  return theme::pointer_cursor_enabled(app) ? fw::Cursor::PointingHand : fw::Cursor::Arrow;
}

// The camel-case spelling wins when both are present. If its value does not parse the result is 0;
// the other spelling is not tried.
std::size_t fold_default_index(const ComponentNode& node) {
  std::optional<std::string> text = find_prop(node.props, "defaultValue");
  if (!text) text = find_prop(node.props, "default-value");
  return text ? parse_prose_index(*text).value_or(0) : 0;
}

// Kept in the window's keyed state, so a code block the reader opened stays open over later
// renders.
struct CodeCollapseOpen {
  bool open = false;
};

}  // namespace

// Reads a decimal index made of digits with at most one leading plus: "+3" gives 3 and "007" gives
// 7, while "", "+", "-1" and " 2" give nothing.
std::optional<std::size_t> parse_prose_index(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::size_t value = 0;
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  for (char ch : text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    const auto digit = static_cast<std::size_t>(ch - '0');
    // Checked before multiplying, since unsigned arithmetic wraps without notice. With a 64-bit
    // size, 1844674407370955161 may be followed by 5, which gives the largest value, but not by 6.
    if (value > (kMax - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Gathers the direct children of the default slot whose name matches and builds their bodies right
// away, before any control decides which one to show. Whatever these builds take from the counters
// in `cx` therefore does not depend on which item is open.
std::vector<ProseItem> collect_slot_items(ProseContext& cx, const ComponentNode& node,
                                          std::string_view item_name, fw::Window& window,
                                          fw::App& app) {
  std::vector<ProseItem> items;
  const Slot* slot = find_default_slot(node.slots);
  if (!slot) return items;
  for (const Node& child : slot->children) {
    const auto* item = child.as<ComponentNode>();
    if (!item || item->name != item_name) continue;
    // The number in the fallback label counts the items kept so far, not the children passed over,
    // so the first match without a label is "Item 1". The empty div holds the place until the body
    // is built.
    ProseItem out{find_prop(item->props, "label")
                      .value_or("Item " + std::to_string(items.size() + 1)),
                  find_prop(item->props, "icon"), fw::AnyElement(fw::div())};
    out.content = fw::AnyElement(
        fw::div().flex().flex_col().line_height(fold_lh_px(28)).children(
            render_blocks(cx, default_slot_children(item->slots), false, window, app)));
    items.push_back(std::move(out));
  }
  return items;
}

// Stacks blocks using top margins alone, and the first block has none.
std::vector<fw::AnyElement> render_blocks_spaced(ProseContext& cx, const std::vector<Node>& nodes,
                                                 float spacing, fw::Window& window, fw::App& app) {
  std::vector<fw::AnyElement> out;
  out.reserve(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    float top = 0;
    if (i > 0) {
      // Paragraphs take `spacing` as it is. Other blocks take their own top margin, capped at the
      // larger of `spacing` and 10: with a spacing of 6, a list gets min(20, 10) = 10 and a
      // footnote min(8, 10) = 8.
      top = nodes[i].kind() == NodeKind::Paragraph
                ? spacing
                : std::min(block_margins(nodes[i], false).top, std::max(spacing, 10.0f));
    }
    out.push_back(fw::AnyElement(fw::div().w_full().min_w(px(0)).mt(px(top)).child(
        render_node(cx, nodes[i], window, app))));
  }
  return out;
}

// ---- Accordion ----

fw::AnyElement take_cached_row_element(RowElementCache& cache, std::size_t index) {
  if (index < cache.size() && cache[index]) {
    fw::AnyElement element = std::move(*cache[index]);
    // Moving from the element leaves the optional filled, so without the reset a later call would
    // hand out a moved-from element.
    cache[index].reset();
    return element;
  }
  return fw::AnyElement(fw::div());
}

// Joins the values of both spellings, unlike fold_default_index, which picks one. Values that do
// not parse are dropped, and indices are not checked against the number of items.
std::vector<std::size_t> accordion_default_open(const ComponentNode& node) {
  std::vector<std::size_t> open;
  for (const char* name : {"defaultValue", "default-value"}) {
    for (const std::string& value : find_prop_list(node.props, name)) {
      if (auto index = parse_prose_index(value)) open.push_back(*index);
    }
  }
  // std::unique removes neighbouring duplicates only, so the sort has to come first: 2, 0, 2
  // becomes 0, 2.
  std::sort(open.begin(), open.end());
  open.erase(std::unique(open.begin(), open.end()), open.end());
  return open;
}

fw::AnyElement render_prose_accordion(ProseContext& cx, const ComponentNode& node,
                                      fw::Window& window, fw::App& app) {
  const fw::ElementId id = child_element_id(cx, "accordion");
  std::vector<ProseItem> items = collect_slot_items(cx, node, "accordion-item", window, app);
  // Each item's body was drawn ahead; the control asks for it by index, once per render.
  auto cache = std::make_shared<RowElementCache>();
  Accordion accordion;
  for (ProseItem& item : items) {
    AccordionItem entry;
    entry.label = item.label;
    entry.icon = item.icon;
    accordion.items.push_back(std::move(entry));
    // Each pass adds one entry to the items and one to the cache, so the index the control passes
    // back finds the right body.
    cache->emplace_back(std::move(item.content));
  }
  accordion.id = id;
  // Several items may be open unless `type` is exactly "single". A missing prop compares unequal
  // and so also allows several.
  accordion.multiple = find_prop(node.props, "type") != std::optional<std::string>("single");
  accordion.collapsible = true;
  accordion.default_value = accordion_default_open(node);
  accordion.unmount_on_hide = true;
  accordion.trailing_icon = "i-lucide-chevron-down";
  accordion.label_size = 16;
  accordion.body_size = 16;
  accordion.content_color = cx.theme.text_muted;
  accordion.body = std::make_shared<
      const std::function<fw::AnyElement(std::size_t, const AccordionItem&, fw::App&)>>(
      [cache](std::size_t index, const AccordionItem&, fw::App&) {
        return take_cached_row_element(*cache, index);
      });
  return std::move(accordion).render(window, app);
}

// ---- Collapsible ----

fw::AnyElement render_collapsible_trigger(const CollapsibleTrigger& trigger, bool open) {
  fw::StyleRefinement hover;
  hover.text.color = trigger.hover_color;
  return fw::AnyElement(
      fw::div()
          .flex()
          .flex_row()
          .items_center()
          .gap(rems(0.375f))
          .text_size(rems(0.875f))
          .line_height(fold_lh_rem(1.25f))
          .text_color(trigger.color)
          .hover(std::move(hover))
          .child(fw::AnyElement(
              Icon(trigger.icon).size(16).color(trigger.color).rotation(open ? 0.5f : 0)))
          .child(fw::AnyElement((open ? trigger.close_text : trigger.open_text) + " " +
                                trigger.name)));
}

fw::AnyElement render_prose_collapsible(ProseContext& cx, const ComponentNode& node,
                                        fw::Window& window, fw::App& app) {
  const fw::ElementId id = child_element_id(cx, "collapsible");
  // One table for the three texts, asked for only where a prop is missing.
  const validate::Locale& locale = validate::lookup_locale_table(current_locale_tag(app).tag);
  // A prop that is present wins even if it is empty; the locale's text is used only when the prop
  // is missing.
  auto text = [&](const char* prop, const char* key) {
    if (auto value = find_prop(node.props, prop)) return std::move(*value);
    return validate::translate_with_params(locale, key, {});
  };
  // The fields are filled by position, so this order has to match the struct: close text, open
  // text, name, icon, colour, hover colour.
  CollapsibleTrigger trigger{text("closeText", "prose.collapsible.closeText"),
                             text("openText", "prose.collapsible.openText"),
                             text("name", "prose.collapsible.name"),
                             find_prop(node.props, "icon")
                                 .value_or(map_icon_to_set(cx.icon_set, "i-lucide-chevron-down")),
                             cx.theme.text_muted, cx.theme.text_body};
  fw::AnyElement content(fw::div().mt(px(10)).children(
      render_blocks_spaced(cx, default_slot_children(node.slots), 6, window, app)));
  Collapsible collapsible = new_collapsible(id, trigger.open_text + " " + trigger.name);
  collapsible.icon = "i-lucide-chevron-down";
  // The trigger is captured by copy, so the callback does not refer to this function's locals.
  collapsible.trigger = [trigger](bool open, fw::Window&, fw::App&) {
    return render_collapsible_trigger(trigger, open);
  };
  collapsible.children.push_back(std::move(content));
  // The content stays mounted while closed, in contrast to the accordion, which unmounts hidden
  // bodies.
  collapsible.unmount_when_closed = false;
  return std::move(collapsible).render(window, app);
}

// ---- Tabs ----

fw::AnyElement render_prose_tabs(ProseContext& cx, const ComponentNode& node, fw::Window& window,
                                 fw::App& app) {
  const fw::ElementId id = child_element_id(cx, "tabs");
  std::vector<TabsItem> items;
  for (ProseItem& item : collect_slot_items(cx, node, "tabs-item", window, app)) {
    TabsItem tab;
    tab.label = std::move(item.label);
    tab.icon = std::move(item.icon);
    tab.content = std::move(item.content);
    items.push_back(std::move(tab));
  }
  return new_tabs(id, std::move(items))
      .with_default_value(fold_default_index(node))
      .with_gap(16)
      .with_variant(TabsVariant::Underline)
      .with_fill(true)
      .render(window, app);
}

// ---- Code group ----

void select_code_group_tab(const std::optional<std::string>& sync,
                           const fw::Entity<CodeGroupSelection>& selected, std::size_t index,
                           fw::App& app) {
  selected.update(app, [&](CodeGroupSelection& s, fw::Context<CodeGroupSelection>& c) {
    s.index = index;
    c.notify();
  });
  if (!sync) return;
  code_group_sync(app).update(app, [&](CodeGroupSync& shared, fw::Context<CodeGroupSync>& c) {
    // Stored under the key, so a group drawn for the first time later on also picks up this
    // choice.
    shared.index_by_key[*sync] = index;
    c.notify();
  });
  // Groups with the same key may be drawn by any view of any window.
  fw::refresh_windows(app);
}

// Returns the app's one shared map and makes it on first use. It changes a global when it does so,
// which is why the render path looks the cell up itself and the click path calls this.
fw::Entity<CodeGroupSync> code_group_sync(fw::App& app) {
  if (const auto* cell = app.try_global<CodeGroupSyncCell>(); cell && cell->entity) {
    return *cell->entity;
  }
  auto entity = app.new_entity<CodeGroupSync>(CodeGroupSync{});
  app.set_global(CodeGroupSyncCell{entity});
  return entity;
}

fw::AnyElement render_prose_code_group(ProseContext& cx, const ComponentNode& node,
                                       fw::Window& window, fw::App& app) {
  // Points into the node and is used during this render alone; the click handlers capture the
  // tab's index instead. Children of the default slot that are not code blocks get no tab.
  std::vector<const CodeBlockNode*> blocks;
  for (const Node& child : default_slot_children(node.slots)) {
    if (const auto* code = child.as<CodeBlockNode>()) blocks.push_back(code);
  }
  const fw::ElementId id = child_element_id(cx, "code-group");
  const std::optional<std::string> sync = find_prop(node.props, "sync");
  const auto selected = window.with_keyed_state<CodeGroupSelection>(
      child_id(id, "selected"), app, CodeGroupSelection{fold_default_index(node)});
  std::size_t index = selected.read(app).index;
  if (sync) {
    // The shared map exists once a synced tab was pressed; drawing a group only reads it, and
    // draws again when the map is made or changes.
    app.depend_on_global<CodeGroupSyncCell>();
    if (const auto* cell = app.try_global<CodeGroupSyncCell>(); cell && cell->entity) {
      window.depend_on(cell->entity->id());
      const auto& keys = cell->entity->read(app).index_by_key;
      // A shared choice overrides the group's own index. Until a tab with this key has been
      // pressed, the own index stands, which starts from the document's default.
      if (auto it = keys.find(*sync); it != keys.end()) index = it->second;
    }
  }
  // A shared index can come from a group with more tabs: 4 in a group of two shows tab 1. The
  // clamped value is not written back. The empty case is split off because size() - 1 would wrap
  // around, and the body below is then left out.
  index = blocks.empty() ? 0 : std::min(index, blocks.size() - 1);

  const theme::ResolvedTheme& th = cx.theme;
  const fw::Cursor cursor = fold_cursor(app);
  // The row keeps the tabs' own width, so that tabs that do not fit make the strip scroll.
  fw::Div row = fw::div().flex().flex_row().flex_none().items_center().gap(rems(0.25f));
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const CodeBlockTitle title = code_block_title(*blocks[i], i);
    const bool on = i == index;
    fw::accessibility::Properties props;
    props.role = fw::accessibility::Role::Tab;
    props.selected = on;
    fw::Div tab = fw::div()
                      .id(child_id(id, "tab-" + std::to_string(i)))
                      .accessibility(std::move(props))
                      .flex()
                      .flex_row()
                      .items_center()
                      .gap(rems(0.375f))
                      .py(rems(0.375f))
                      .px_(rems(0.5f))
                      .rounded(0.375f * 16)
                      .text_size(rems(0.875f))
                      .line_height(fold_lh_rem(1.25f))
                      .cursor(cursor);
    fw::StyleRefinement hover;
    if (on) {
      tab.text_color(th.text_strong)
          .bg(th.surface_raised)
          .shadow({fw::BoxShadow{{0, 1}, 2, 0, fw::Hsla{0, 0, 0, 0.05f}, false}});
    } else {
      // Only unselected tabs get a hover background; the selected one passes an empty refinement
      // and keeps its raised look.
      hover.background = prose_tinted(th.surface_raised, 0.5f);
      tab.text_color(th.text_body);
    }
    if (title.icon) tab.child(fw::AnyElement(Icon(*title.icon).size(16)));
    tab.child(fw::AnyElement(title.title));
    row.child(fw::AnyElement(std::move(tab).hover(std::move(hover)).on_click(
        [sync, selected, i](const fw::ClickEvent&, fw::Window&, fw::App& a) {
          select_code_group_tab(sync, selected, i, a);
        })));
  }

  const fw::ElementId list_id = child_id(id, "list");
  const fw::ScrollHandle handle = prose_scroll_handle(child_id(list_id, "scroll"), window);
  fw::accessibility::Properties list_props;
  list_props.role = fw::accessibility::Role::TabList;
  fw::Div strip = fw::div()
                      .id(list_id)
                      .accessibility(std::move(list_props))
                      .flex()
                      .p(rems(0.5f))
                      .bg(th.surface)
                      .border_t(1)
                      .border_r(1)
                      .border_l(1)
                      .border_b(0)
                      .border_color(th.line_subtle)
                      .overflow_x_scroll()
                      .track_scroll(handle)
                      .child(fw::AnyElement(std::move(row)));
  // Just the top corners are rounded, and the bottom border is off, so that the strip joins the
  // code block drawn beneath it.
  strip.style().corner_radii.top_left = 0.375f * 16;
  strip.style().corner_radii.top_right = 0.375f * 16;

  fw::Div group = fw::div().id(id).flex().flex_col().min_w(px(0));
  group.child(fw::AnyElement(attach_spring_scroll(std::move(strip), handle, 1, window)));
  // False only for a group without code blocks, which then shows an empty strip.
  if (index < blocks.size()) {
    const CodeBlockNode& code = *blocks[index];
    group.child(render_prose_code_block(cx, code.language, code.filename, code.code,
                                        CodeBlockOptions{false, false, true}, window, app));
  }
  return fw::AnyElement(std::move(group));
}

// ---- Code collapse ----

fw::AnyElement render_prose_code_collapse(ProseContext& cx, const ComponentNode& node,
                                          fw::Window& window, fw::App& app) {
  const fw::ElementId id = child_element_id(cx, "code-collapse");
  const auto state =
      window.with_keyed_state<CodeCollapseOpen>(child_id(id, "open"), app, CodeCollapseOpen{});
  const bool open = state.read(app).open;
  const std::string name =
      find_prop(node.props, "name").value_or(translate_in_current_locale("prose.codeCollapse.name", {}, app));
  const std::string word =
      open ? find_prop(node.props, "closeText")
                 .value_or(translate_in_current_locale("prose.codeCollapse.closeText", {}, app))
           : find_prop(node.props, "openText")
                 .value_or(translate_in_current_locale("prose.codeCollapse.openText", {}, app));
  const theme::ResolvedTheme& th = cx.theme;
  constexpr float kRadius = 0.375f * 16;

  Button toggle = new_button(child_id(id, "toggle"), word + " " + name);
  toggle.color = theme::ColorRole::Neutral;
  toggle.color_set = true;
  toggle.variant = theme::ColorVariant::Outline;
  toggle.variant_set = true;
  toggle.size = ButtonSize::Md;
  toggle.size_set = true;
  toggle.trailing_icon = map_icon_to_set(cx.icon_set, "i-lucide-chevron-down");
  toggle.trailing_turn = open ? 0.5f : 0;
  toggle = button_on_click(std::move(toggle), [state](const fw::ClickEvent&, fw::Window&,
                                                      fw::App& a) {
    state.update(a, [](CodeCollapseOpen& s, fw::Context<CodeCollapseOpen>& c) {
      // Flips the value stored at the time of the click instead of using the `open` read during
      // the render, so two clicks before a redraw cancel out.
      s.open = !s.open;
      c.notify();
    });
  });

  // Lies over the bottom 64 px of the content. It is positioned against the root below, which is
  // made relative for that purpose.
  fw::Div bar = fw::div()
                    .absolute()
                    .left(px(0))
                    .right(px(0))
                    .bottom(px(0))
                    .h(px(64))
                    .flex()
                    .flex_row()
                    .items_center()
                    .justify_center();
  bar.style().corner_radii.bottom_left = kRadius;
  bar.style().corner_radii.bottom_right = kRadius;
  if (!open) {
    // The fade ends in the same colour at zero alpha, so it thins out without drifting towards
    // another hue. An open block has no fade, as nothing is cut off.
    fw::Hsla clear = th.surface_subtle;
    clear.a = 0;
    bar.border_r(1).border_b(1).border_l(1).border_t(0).border_color(th.line_subtle);
    bar.bg(fw::LinearGradient{0, {th.surface_subtle, 0}, {clear, 1}});
  }
  bar.child(fw::AnyElement(std::move(toggle)));

  fw::Div root = fw::div().id(id).relative().rounded(kRadius).bg(th.surface_subtle);
  // A limit and not a fixed height, so content shorter than 200 px is not stretched while closed.
  if (!open) root.max_h(px(200)).overflow_hidden();
  // The bottom padding takes up 48 of the 64 px the bar covers, so that the toggle does not sit on
  // the last lines of open code.
  root.child(fw::AnyElement(fw::div().pb(px(48)).children(
      render_blocks(cx, default_slot_children(node.slots), false, window, app))));
  // Added after the content so that it is painted above it.
  root.child(fw::AnyElement(std::move(bar)));
  return fw::AnyElement(std::move(root));
}

// ---- Code preview ----

fw::AnyElement render_prose_code_preview(ProseContext& cx, const ComponentNode& node,
                                         fw::Window& window, fw::App& app) {
  fw::AnyElement preview(fw::div().flex().flex_col().children(
      render_blocks(cx, default_slot_children(node.slots), false, window, app)));
  const Slot* code_slot = nullptr;
  for (const Slot& slot : node.slots) {
    if (slot.name == "code") {
      code_slot = &slot;
      // If several slots have this name, the first one is used.
      break;
    }
  }
  std::vector<fw::AnyElement> code;
  if (code_slot) {
    for (const Node& child : code_slot->children) {
      if (const auto* block = child.as<CodeBlockNode>()) {
        code.push_back(render_prose_code_block(cx, block->language, block->filename, block->code,
                                               CodeBlockOptions{true, false, true}, window, app));
      } else {
        // Anything in the slot that is not a code block is rendered as an ordinary node, so text
        // between listings is kept.
        code.push_back(render_node(cx, child, window, app));
      }
    }
  }
  constexpr float kRadius = 0.375f * 16;
  fw::Div box = fw::div()
                    .flex()
                    .flex_row()
                    .justify_center()
                    .p(rems(1))
                    .border(1)
                    .border_color(cx.theme.line_subtle);
  // Decided by what was built, so an empty "code" slot looks the same as none. With code below,
  // the box drops its bottom border and rounds just the top corners; alone, it rounds all four.
  if (!code.empty()) {
    box.border_b(0);
    box.style().corner_radii.top_left = kRadius;
    box.style().corner_radii.top_right = kRadius;
  } else {
    box.rounded(kRadius);
  }
  box.child(std::move(preview));
  fw::Div root = fw::div().flex().flex_col().min_w(px(0));
  root.child(fw::AnyElement(std::move(box)));
  for (auto& element : code) root.child(std::move(element));
  return fw::AnyElement(std::move(root));
}

}  // namespace vorl::components
