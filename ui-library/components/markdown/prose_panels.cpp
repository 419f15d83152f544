// Card, callout, field, steps and the prompt bar.

#include <algorithm>

#include "framework/element/div.h"
#include "framework/log/log.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/icon_names.h"
#include "ui-library/components/layout/breakpoints.h"
#include "ui-library/components/markdown/mdc.h"
#include "ui-library/components/markdown/prose.h"
#include "ui-library/components/markdown/prose_components.h"
#include "ui-library/components/providers.h"
#include "ui-library/router/links.h"

namespace vorl::components {
namespace {

using fw::px;
using fw::rems;

// Comes to 6; the card, the callout and the prompt bar share it so that their corners match.
constexpr float kPanelRadius = 0.375f * 16;

fw::LineHeight panel_lh_px(float v) { return {fw::LineHeight::Unit::Px, v}; }
fw::LineHeight panel_lh_rem(float v) { return {fw::LineHeight::Unit::Rem, v}; }

bool panel_external(const std::optional<std::string>& to) {
  return to && to->size() >= 4 && to->compare(0, 4, "http") == 0;
}

// The default slot's nodes; an empty one becomes the "description" prop as a paragraph.
std::vector<Node> panel_body(const ComponentNode& node, bool description_fallback) {
  // Held as a copy, because the fallback below may append to it and the callout later puts its
  // icon into it, while the node itself is const.
  std::vector<Node> body = default_slot_children(node.slots);
  if (body.empty() && description_fallback) {
    if (auto description = find_prop(node.props, "description")) {
      ParagraphNode paragraph;
      // The description goes in as one run with the default style.
      push_styled_text(paragraph.text, *description, TextStyle{});
      body.push_back(Node{std::move(paragraph)});
    }
  }
  return body;
}

// Renders the body under the panel's own text metrics. They live in the shared context, so they
// have to be in place before the blocks are rendered and put back afterwards, or the content that
// follows the panel would be laid out with them.
std::vector<fw::AnyElement> panel_blocks(ProseContext& cx, const std::vector<Node>& body,
                                         float spacing, ProseMetrics metrics, fw::Window& window,
                                         fw::App& app) {
  // Keeps whatever was set before rather than a default, so a panel nested in another hands the
  // outer panel's metrics back to it.
  const ProseMetrics old = prose_swap_metrics(cx, metrics);
  std::vector<fw::AnyElement> out = render_blocks_spaced(cx, body, spacing, window, app);
  prose_swap_metrics(cx, old);
  return out;
}

// Absolutely positioned, so the box that receives it must be relative, as the card and the callout
// both are; otherwise the arrow would be placed against some ancestor.
fw::AnyElement panel_external_icon(const ProseContext& cx, fw::Hsla color) {
  return fw::AnyElement(
      fw::div()
          .absolute()
          .top(rems(0.5f))
          .right(rems(0.5f))
          .child(fw::AnyElement(
              Icon(map_icon_to_set(cx.icon_set, "i-lucide-arrow-up-right")).size(16).color(color))));
}

// A card or callout with a target: the pointing hand, its label, a hover look and the click.
fw::Div panel_link(fw::Div box, const ProseContext& cx, const std::string& target,
                   std::string label, fw::StyleRefinement hover) {
  fw::accessibility::Properties props;
  props.role = fw::accessibility::Role::Link;
  props.name = std::move(label);
  // The click closure holds its own copies of the handler and the target, since it runs long after
  // the render call and its references are gone.
  return std::move(box)
      .cursor(fw::Cursor::PointingHand)
      .accessibility(std::move(props))
      .hover(std::move(hover))
      .on_click([handler = cx.on_link_click, target](const fw::ClickEvent&, fw::Window& w,
                                                     fw::App& a) {
        // With no handler set, the click does nothing.
        if (handler) handler(target, w, a);
      });
}

}  // namespace

// Appends the tail's text and moves its byte ranges along by the head's length. With a head of 3
// bytes, a tail link at 2..6 ends up at 5..9. Any new kind of range added to RichText needs the
// same shift here.
RichText join_rich_text(RichText head, const RichText& tail) {
  // Must be read before the loop below, which makes head.text grow.
  const std::size_t shift = head.text.size();
  for (const StyledRun& run : tail.runs) {
    // Text is copied run by run, so the shifted ranges hold only while the tail's runs cover its
    // text in order and without gaps; bytes outside every run would not be copied.
    push_styled_text(head, std::string_view(tail.text).substr(run.start, run.end - run.start),
                     run.style);
  }
  // Taken by value, because the tail is const and the span is altered before it is stored.
  for (LinkSpan link : tail.links) {
    link.start += shift;
    link.end += shift;
    head.links.push_back(std::move(link));
  }
  for (ByteRange range : tail.code_spans) head.code_spans.push_back({range.start + shift, range.end + shift});
  for (ByteRange range : tail.spacers) head.spacers.push_back({range.start + shift, range.end + shift});
  for (ComponentSpan span : tail.component_spans) {
    span.start += shift;
    span.end += shift;
    head.component_spans.push_back(std::move(span));
  }
  head.images.insert(head.images.end(), tail.images.begin(), tail.images.end());
  return head;
}

fw::AnyElement make_badge(std::string label, fw::Hsla background, fw::Hsla text) {
  return fw::AnyElement(fw::div()
                            .rounded(0.25f * 16)
                            .py(rems(0.125f))
                            .px_(rems(0.375f))
                            .bg(background)
                            .text_color(text)
                            .child(fw::AnyElement(std::move(label))));
}

// ---- Card ----

fw::AnyElement prose_card(ProseContext& cx, const ComponentNode& node, fw::Window& window,
                          fw::App& app) {
  const theme::ResolvedTheme& th = cx.theme;
  theme::SemanticColor color = theme::ColorRole::Primary;
  if (auto prop = find_prop(node.props, "color")) {
    // A missing or unknown colour name leaves the card on Primary.
    color = theme::parse_color_name(*prop).value_or(color);
  }
  const bool neutral = color == theme::ColorRole::Neutral;
  const fw::Hsla accent_color = theme::role_color(th, color).value_or(th.text_strong);
  const std::optional<std::string> to = find_prop(node.props, "to");
  const std::optional<std::string> title = find_prop(node.props, "title");
  const std::optional<std::string> icon = find_prop(node.props, "icon");
  const fw::ElementId id = child_element_id(cx, "card");
  // A width of exactly 640 already gets the wider padding.
  const float padding = reached_breakpoint_width(window) >= 640 ? 24 : 16;
  std::vector<fw::AnyElement> body =
      panel_blocks(cx, panel_body(node, true), 4, ProseMetrics{15, 14, 20, 500}, window, app);
  // These two are used only for the hover look, so they have no effect on a card without a target.
  // A neutral card hovers in surface and line colours instead of a tint of its role colour.
  const fw::Hsla tint = neutral ? prose_tinted(th.surface_raised, 0.5f) : prose_tinted(accent_color, 0.1f);
  const fw::Hsla accent = neutral ? th.line_inverse : accent_color;

  fw::Div card = fw::div()
                     .id(id)
                     .relative()
                     .p(px(padding))
                     .border(1)
                     .border_color(th.line)
                     .rounded(kPanelRadius)
                     .bg(th.surface);
  if (icon) {
    // Uses the role colour and not the hover accent, so the icon of a neutral card differs from
    // its hover border.
    card.child(fw::AnyElement(fw::div().mb(rems(0.5f)).child(
        fw::AnyElement(Icon(*icon).size(24).color(accent_color)))));
  }
  if (title) {
    card.child(fw::AnyElement(
        fw::div().font_weight(600).text_color(th.text_strong).child(fw::AnyElement(*title))));
  }
  if (!body.empty()) {
    fw::Div text = fw::div().text_size(px(15)).line_height(panel_lh_px(24)).text_color(th.text_muted);
    // The gap is needed only below a title; without one the body follows the icon's own margin or
    // starts at the padding.
    if (title) text.mt(rems(0.25f));
    card.child(fw::AnyElement(std::move(text).children(std::move(body))));
  }
  if (panel_external(to)) card.child(panel_external_icon(cx, th.text_faint));
  // Without a target the card stays a plain box: no link role, pointer, hover look or click.
  if (!to) return fw::AnyElement(std::move(card));
  fw::StyleRefinement hover;
  hover.background = tint;
  hover.border_color = accent;
  // The title doubles as the accessible name, with a fixed text for cards that have none.
  return fw::AnyElement(
      panel_link(std::move(card), cx, *to, title.value_or("Card link"), std::move(hover)));
}

// ---- Callout ----

std::string callout_label(const std::vector<Node>& body) {
  // Only top-level nodes are looked at, so a paragraph inside a list or another container is
  // passed over. The first one found supplies the label, with its spacer ranges cut out so that
  // layout filler is not part of the link's name.
  for (const Node& node : body) {
    if (const auto* paragraph = node.as<ParagraphNode>()) {
      return copy_without_ranges(paragraph->text.text, paragraph->text.spacers, 0,
                                 paragraph->text.text.size());
    }
  }
  // Reached for an empty body or one without a top-level paragraph, such as a lone code block.
  return "Callout link";
}

fw::AnyElement render_prose_callout(ProseContext& cx, std::optional<theme::SemanticColor> color,
                                    std::optional<std::string> icon, const ComponentNode& node,
                                    fw::Window& window, fw::App& app) {
  const theme::ResolvedTheme& th = cx.theme;
  const std::optional<std::string> to = find_prop(node.props, "to");
  fw::Hsla text = th.text_body, background = th.surface_subtle, border = th.line_subtle,
           icon_color = th.text_strong, hover_border = th.line_inverse;
  if (color) {
    // One role colour drives the whole look: 10% for the fill, 25% for the border, full strength
    // for the icon and the hover border. Without a colour the neutral theme values above stay.
    const fw::Hsla c = theme::role_color(th, *color).value_or(th.text_strong);
    // The text colour also depends on whether the theme is dark, unlike the tints.
    text = prose_note_text_color(c, cx.dark);
    background = prose_tinted(c, 0.1f);
    border = prose_tinted(c, 0.25f);
    icon_color = c;
    hover_border = c;
  }
  // No fallback here: a callout takes its text from the slot alone, and a description prop is not
  // used.
  std::vector<Node> body = panel_body(node, false);
  // Taken before the icon is merged in. Later the first paragraph would begin with the icon's
  // inline content, or be a new paragraph holding nothing else, and the label would be built from
  // that.
  const std::string label = callout_label(body);
  if (icon) {
    RichText head;
    if (!body.empty() && body.front().kind() == NodeKind::Paragraph) {
      // The icon is part of the text, so it flows on the first line with the words. The last
      // argument is 8 here, where text follows, and 0 below, where the icon stands alone.
      append_inline_icon(head, *icon, icon_color, 8);
      auto& paragraph = std::get<ParagraphNode>(body.front().payload);
      // The joined text is complete before it is assigned, so the paragraph can be both the tail
      // and the destination. Its links and code spans keep pointing at the right words because the
      // join shifts them.
      paragraph.text = join_rich_text(std::move(head), paragraph.text);
    } else {
      append_inline_icon(head, *icon, icon_color, 0);
      // A body that is empty or starts with a list or code block gets a paragraph of its own for
      // the icon, so the icon is shown even when there is no text.
      body.insert(body.begin(), Node{ParagraphNode{std::move(head)}});
    }
  }
  const fw::ElementId id = child_element_id(cx, "callout");
  // Has to come after the icon step, since the blocks are built from the body as it stands now.
  std::vector<fw::AnyElement> blocks =
      panel_blocks(cx, body, 10, ProseMetrics{14, 12, 20, 500}, window, app);
  fw::Div box = fw::div()
                    .id(id)
                    .relative()
                    .py(rems(0.75f))
                    .px_(rems(1))
                    .rounded(kPanelRadius)
                    .border(1)
                    .border_color(border)
                    .bg(background)
                    .text_color(text)
                    .text_size(rems(0.875f))
                    .line_height(panel_lh_px(24));
  // Every target gives a dashed border, internal ones too; the arrow below is for external ones
  // only.
  if (to) box.border_dashed();
  for (auto& block : blocks) box.child(std::move(block));
  if (panel_external(to)) box.child(panel_external_icon(cx, color ? text : th.text_faint));
  if (!to) return fw::AnyElement(std::move(box));
  fw::StyleRefinement hover;
  hover.border_color = hover_border;
  return fw::AnyElement(panel_link(std::move(box), cx, *to, label, std::move(hover)));
}

// ---- Field ----

fw::AnyElement render_prose_field(ProseContext& cx, const ComponentNode& node, fw::Window& window,
                                  fw::App& app) {
  const theme::ResolvedTheme& th = cx.theme;
  const std::optional<std::string> name = find_prop(node.props, "name");
  const std::optional<std::string> type = find_prop(node.props, "type");
  const std::optional<std::string> required_prop = find_prop(node.props, "required");
  // Any value other than the exact text "false" counts as required, including an empty one, so the
  // bare attribute works; only a missing prop or "false" turns it off.
  const bool required = required_prop && *required_prop != "false";
  std::vector<fw::AnyElement> body =
      panel_blocks(cx, panel_body(node, true), 6, ProseMetrics{14, 12, 16, 500}, window, app);

  fw::Div header = fw::div()
                       .flex()
                       .flex_row()
                       .items_center()
                       .gap(rems(0.75f))
                       .font_family(cx.mono_family)
                       .text_size(rems(0.875f))
                       .line_height(panel_lh_rem(1.25f));
  // Set on the style directly, as a list copied from the shared array of monospace fallbacks.
  header.style().text.font_fallbacks =
      std::vector<std::string>(std::begin(kMonoFallbacks), std::end(kMonoFallbacks));
  if (name) {
    header.child(fw::AnyElement(
        fw::div().font_weight(600).text_color(th.primary).child(fw::AnyElement(*name))));
  }
  // The badge row is left out when it would be empty, so the header gets no extra gap or
  // stretching child.
  if (type || required) {
    fw::Div badges = fw::div()
                         .flex_1()
                         .flex()
                         .flex_row()
                         .items_center()
                         .gap(rems(0.375f))
                         .text_size(rems(0.75f))
                         .line_height(panel_lh_rem(1));
    if (type) badges.child(make_badge(*type, th.surface_raised, th.text_medium));
    if (required) badges.child(make_badge("required", prose_tinted(th.error, 0.1f), th.error));
    header.child(fw::AnyElement(std::move(badges)));
  }
  fw::Div field = fw::div().flex().flex_col();
  field.child(fw::AnyElement(std::move(header)));
  if (!body.empty()) {
    field.child(fw::AnyElement(fw::div()
                                   .mt(rems(0.75f))
                                   .text_size(rems(0.875f))
                                   .line_height(panel_lh_px(24))
                                   .text_color(th.text_muted)
                                   .children(std::move(body))));
  }
  return fw::AnyElement(std::move(field));
}

// ---- Steps ----

fw::AnyElement render_prose_steps(ProseContext& cx, const ComponentNode& node, fw::Window& window,
                                  fw::App& app) {
  const theme::ResolvedTheme& th = cx.theme;
  // Headings of level 3 mark the steps unless the prop names another level; a value that doesn't
  // parse or is above 255 is ignored.
  std::size_t level = 3;
  if (auto prop = find_prop(node.props, "level")) {
    if (auto parsed = parse_prose_index(*prop); parsed && *parsed <= 255) level = *parsed;
  }
  // The outer disc has the surface colour and is 8 larger than the inner one, which leaves a ring
  // of 4 around the number that interrupts the vertical line.
  const float outer = level == 2 ? 40 : 36;
  const float inner = level == 2 ? 32 : 28;
  // Centres the disc on the line. With a rem of 16 the content starts 32 to the right of the 1
  // wide border, whose middle is thus 32.5 to its left; adding half the disc gives 32.5 + 20 =
  // 52.5 or 32.5 + 18 = 50.5. Changing the padding, the border or a disc size means changing these
  // too.
  const float left = level == 2 ? 52.5f : 50.5f;
  fw::Div steps =
      fw::div().ml(rems(1)).border_l(1).border_color(th.line).pl(rems(2));
  const std::vector<Node>& nodes = default_slot_children(node.slots);
  std::size_t counter = 0;
  // Carries the bottom margin of the block before, so that neighbouring margins collapse: 16 below
  // one block and 24 above the next give 24, not 40. The first block gets no top margin and the
  // last one's bottom margin is dropped.
  float previous_bottom = 0;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const BlockMargins margins = block_margins(nodes[i], false);
    // Relative, because the number's disc is positioned against this wrapper.
    fw::Div wrapper = fw::div().relative().w_full().min_w(px(0)).mt(
        px(i == 0 ? 0 : std::max(previous_bottom, margins.top)));
    previous_bottom = margins.bottom;
    wrapper.child(render_node(cx, nodes[i], window, app));
    const auto* heading = nodes[i].as<HeadingNode>();
    // Only a top-level heading of exactly the chosen level starts a step. Other blocks, including
    // headings of other levels, are rendered in place and belong visually to the step above, and
    // they leave the counter alone.
    if (heading && heading->level == level) {
      ++counter;
      fw::Div number = fw::div()
                           .size(px(inner))
                           .rounded(9999)
                           .bg(th.surface_raised)
                           .flex()
                           .items_center()
                           .justify_center()
                           .text_size(rems(0.875f))
                           .line_height(panel_lh_rem(1.25f))
                           .font_weight(600)
                           .text_color(th.text_strong);
      // Tabular figures give the digits equal widths, so the numbers sit alike in their discs.
      number.style().text.font_features = std::vector<std::string>{"tnum"};
      number.child(fw::AnyElement(std::to_string(counter)));
      // The offset of -4 equals the ring's width, so the inner disc, not the outer one, lines up
      // with the top of the wrapper.
      wrapper.child(fw::AnyElement(fw::div()
                                       .absolute()
                                       .top(px(-4))
                                       .left(px(-left))
                                       .size(px(outer))
                                       .rounded(9999)
                                       .bg(th.surface)
                                       .flex()
                                       .items_center()
                                       .justify_center()
                                       .child(fw::AnyElement(std::move(number)))));
    }
    steps.child(fw::AnyElement(std::move(wrapper)));
  }
  return fw::AnyElement(std::move(steps));
}

// ---- Prompt ----

const std::vector<PromptTarget>& prompt_targets() {
  // Each pre-fills the tool's prompt and runs nothing.
  static const std::vector<PromptTarget> kTargets = {
      {"cursor", "Cursor", "i-simple-icons-cursor", "cursor://anysphere.cursor-deeplink/prompt?text="},
      {"windsurf", "Windsurf", "i-simple-icons-windsurf",
       "windsurf://codeium.windsurf/newChat?prompt="},
      {"claude", "Claude", "i-simple-icons-claude", "claude://claude.ai/new?q="},
  };
  // Built on the first call and kept for the life of the program, so the returned reference and
  // its entries stay valid. The order of the table is the order of the buttons.
  return kTargets;
}

// Encodes byte by byte and leaves ASCII letters, digits and a few marks as they are. A space
// becomes %20, not "+", and a UTF-8 "é" (C3 A9) becomes %C3%A9, so the prompt can't end the query
// or start another parameter.
std::string percent_encode_prompt(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Enough when nothing is escaped; each escaped byte takes three characters, and the string then
  // grows by itself.
  out.reserve(text.size());
  for (char ch : text) {
    // Where char is signed, bytes from 0x80 up are negative, and the shift below would give a
    // negative index into kHex.
    const auto byte = static_cast<unsigned char>(ch);
    const bool keep = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                      (byte >= '0' && byte <= '9') ||
                      std::string_view("-_.!~*'()").find(ch) != std::string_view::npos;
    if (keep) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 15]);
    }
  }
  return out;
}

fw::AnyElement render_prose_prompt(ProseContext& cx, const ComponentNode& node,
                                   fw::Window& window, fw::App& app) {
  const theme::ResolvedTheme& th = cx.theme;
  const fw::ElementId id = child_element_id(cx, "prompt");
  const Slot* slot = find_default_slot(node.slots);
  // Uses the slot's source and not its rendered nodes, so Markdown marks reach the clipboard and
  // the links as written, apart from the trimmed ends. Without a slot the text is empty and the
  // buttons are still drawn.
  const std::string text = slot ? std::string(trim_white(slot->source)) : std::string();
  // The same state is read here to pick the button's icon and handed to the click below, which is
  // how a copy shows up on a later render.
  const auto state = prose_copy_state(id, window, app);
  const bool copied = use::is_copied(state, app);

  // The automatic left margin takes up the free space and pushes the buttons to the right end of
  // the bar.
  fw::Div buttons =
      fw::div().ml(fw::auto_length()).flex().flex_row().flex_wrap().items_center().gap(rems(0.375f));
  Button copy = new_button(child_id(id, "copy"),
                           translate_in_current_locale("prose.prompt.copy", {}, app));
  copy.leading_icon = map_icon_to_set(cx.icon_set, copied ? "i-lucide-copy-check" : "i-lucide-copy");
  copy.size = ButtonSize::Sm;
  copy.size_set = true;
  // The text and the state are captured by value, since the click happens after this function has
  // returned.
  copy = button_on_click(std::move(copy), [text, state](const fw::ClickEvent&, fw::Window&,
                                                        fw::App& a) {
    use::copy_to_clipboard(text, state, a);
  });
  buttons.child(fw::AnyElement(std::move(copy)));
  const std::vector<std::string> actions = find_prop_list(node.props, "actions");
  for (const PromptTarget& target : prompt_targets()) {
    // Walks the table and not the prop, so unknown names in the actions are ignored, a repeated
    // one gives a single button, and no actions at all leave just the copy button.
    if (std::find(actions.begin(), actions.end(), target.id) == actions.end()) continue;
    const std::pair<std::string_view, std::string_view> name[] = {{"name", target.label}};
    Button open = new_button(child_id(id, target.id),
                             translate_in_current_locale("prose.prompt.openIn", name, app));
    open.leading_icon = target.icon;
    open.color = theme::ColorRole::Neutral;
    open.color_set = true;
    open.variant = theme::ColorVariant::Outline;
    open.variant_set = true;
    open.size = ButtonSize::Sm;
    open.size_set = true;
    // The link is built at render time and owned by the closure, so a click opens the text that
    // was current when the button was drawn.
    open = button_on_click(std::move(open), [link = std::string(target.prefix) +
                                                    percent_encode_prompt(text),
                                             tool = target.label](const fw::ClickEvent&,
                                                                  fw::Window&, fw::App& a) {
      // The bar shows nothing, but a link nothing took is not lost without a word.
      if (!router::open_external_url(link, a)) {
        fw::log::warn("vorl::markdown", "could not open the prompt in {}", tool);
      }
    });
    buttons.child(fw::AnyElement(std::move(open)));
  }

  fw::Div bar = fw::div()
                    .flex()
                    .flex_row()
                    .flex_wrap()
                    .items_center()
                    .gap(rems(0.5f))
                    .py(rems(0.75f))
                    .px_(rems(1))
                    .border(1)
                    .border_color(th.line_subtle)
                    .rounded(kPanelRadius)
                    .bg(th.surface_subtle);
  if (auto icon = find_prop(node.props, "icon")) {
    bar.child(fw::AnyElement(Icon(*icon).size(16).color(th.text_strong)));
  }
  // Added to the bar even without a description. The zero minimum width lets a long text shrink
  // and wrap instead of forcing the item to its content's width.
  fw::Div description = fw::div().min_w(px(0));
  if (auto text_prop = find_prop(node.props, "description")) {
    description.child(fw::AnyElement(fw::div()
                                         .text_size(rems(0.875f))
                                         .line_height(panel_lh_px(24))
                                         .font_weight(500)
                                         .text_color(th.text_body)
                                         .child(fw::AnyElement(*text_prop))));
  }
  bar.child(fw::AnyElement(std::move(description)));
  bar.child(fw::AnyElement(std::move(buttons)));
  return fw::AnyElement(std::move(bar));
}

}  // namespace vorl::components
