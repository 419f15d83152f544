/*
 * Turns the inline content of one markdown block into a selectable text element, and supplies the
 * settings and margins its renderers share. A context is made first, and its measured space ratio
 * is what later lets a no-break space be sized to a chosen pixel width. The text builder then
 * makes runs for chips, icons and gaps, adds those for styled text, sorts the two together and
 * lastly splits them around inline code. That order matters, because the splitting step searches
 * the runs by position. Script sizes and shifts are held in hundredths of a pixel, and text
 * positions are byte offsets.
 */
#include "ui-library/components/markdown/prose_context.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "ui-library/components/icon_collection.h"
#include "ui-library/components/icon_names.h"
#include "ui-library/theme/variant_colors.h"

namespace vorl::components {
namespace {

// Rounds to the nearest integer and clamps to the int32 range. NaN is tested first because it
// passes both range checks, and converting it or an out-of-range double to an integer is
// undefined.
std::int32_t prose_round_shift(double value) {
  if (std::isnan(value)) return 0;
  const double r = std::round(value);
  if (r > static_cast<double>(INT32_MAX)) return INT32_MAX;
  if (r < static_cast<double>(INT32_MIN)) return INT32_MIN;
  return static_cast<std::int32_t>(r);
}

std::uint32_t prose_round_size(double value) {
  // Written as a negation so that NaN lands here too, along with zero and negative sizes. The cap
  // of 4.0e9 below keeps the result under the uint32 limit of 4294967295.
  if (!(value >= 1)) return 1;
  return static_cast<std::uint32_t>(std::min(std::round(value), 4.0e9));
}

// Builds the script for smaller or larger text inside a line of `text_size`. For 14 px in 16 px
// text the size is 1400 and the shift is (14 * 0.36 - 16 * 0.3635) * 100 = -77.6, rounded to -78.
fw::RunScript prose_sized(float size_px, float text_size) {
  return fw::RunScript{fw::RunScript::Kind::Sized, prose_round_size(size_px * 100.0),
                       prose_round_shift((size_px * 0.36 - text_size * 0.3635) * 100.0)};
}

std::optional<fw::RunScript> prose_script(const TextStyle& style) {
  switch (style.script) {
    case TextStyle::Script::None:
      return std::nullopt;
    case TextStyle::Script::Superscript:
      return fw::RunScript{fw::RunScript::Kind::Superscript};
    case TextStyle::Script::Subscript:
      return fw::RunScript{fw::RunScript::Kind::Subscript};
    case TextStyle::Script::Sized:
      // A stored size of 0 is raised to 1, the same minimum that prose_round_size keeps.
      return fw::RunScript{fw::RunScript::Kind::Sized, std::max<std::uint32_t>(1, style.sized_size),
                           style.sized_shift};
  }
  return std::nullopt;
}

fw::HighlightRun prose_run(std::size_t begin, std::size_t end) {
  fw::HighlightRun run;
  run.begin = begin;
  run.end = end;
  return run;
}

}  // namespace

// Measuring at 100 px makes the advance a percentage of the font size: an advance of 25 gives
// 0.25. The 0.05 floor matters because spacer_script divides by this ratio, so zero or a tiny
// value would give huge sizes.
float measure_space_ratio(fw::TextSystem* text_system, const std::string& sans_family) {
  if (!text_system) return 0.25f;
  fw::Font font;
  font.family = sans_family;
  font.weight = 400;
  const auto advance = text_system->advance(font, 100, U'\u00a0');
  if (!advance || !std::isfinite(*advance)) return 0.25f;
  return std::max(0.05f, *advance / 100.0f);
}

// Fills in what follows from the theme and the arguments. `app`, `code_runs`, `block_origin` and
// the text and code sizes keep their defaults, so a caller that needs icons or another text size
// sets them afterwards.
ProseContext make_prose_context(const theme::ResolvedTheme& theme, fw::TextSystem* text_system,
                                SharedSelection selection, fw::ElementId id_prefix,
                                LinkHandler on_link_click,
                                std::shared_ptr<ScrollspyPositions> scroll_spy) {
  ProseContext cx;
  cx.selection_color = theme.primary;
  // Scales the alpha the primary colour already has instead of replacing it, so a translucent
  // primary gives a fainter selection.
  cx.selection_color.a *= 0.28f;
  cx.code_background = theme.surface_subtle;
  cx.code_border = theme.line_subtle;
  cx.link_color = theme.primary;
  cx.theme = theme;
  cx.syntax_palette = syntax_palette(theme.dark);
  cx.on_link_click = std::move(on_link_click);
  cx.scroll_spy = std::move(scroll_spy);
  cx.text_system = text_system;
  cx.medium_font.family = theme.sans_font;
  cx.medium_font.weight = 500;
  cx.space_ratio = measure_space_ratio(text_system, theme.sans_font);
  cx.selection = std::move(selection);
  cx.mono_family = theme.mono_font;
  cx.id_prefix = std::move(id_prefix);
  cx.icon_set = theme.icon_set;
  cx.dark = theme.dark;
  return cx;
}

// Only paragraphs and lists react to `tight`; other blocks keep their margins inside a tight
// parent. Heading levels other than 1 to 3 share the default of 24 above and 8 below.
BlockMargins block_margins(const Node& node, bool tight) {
  switch (node.kind()) {
    case NodeKind::Paragraph:
    case NodeKind::List:
      return tight ? BlockMargins{0, 0} : BlockMargins{20, 20};
    case NodeKind::Heading:
      switch (node.as<HeadingNode>()->level) {
        case 1: return {0, 32};
        case 2: return {48, 24};
        case 3: return {32, 12};
        default: return {24, 8};
      }
    case NodeKind::Rule:
      return {48, 48};
    case NodeKind::FootnoteDefinition:
      return {8, 8};
    case NodeKind::Component: {
      const std::string& name = node.as<ComponentNode>()->name;
      // These three components are small enough to sit within text, so they ask for no space of
      // their own.
      if (name == "kbd" || name == "icon" || name == "badge") return {0, 0};
      return {20, 20};
    }
    default:
      return {20, 20};
  }
}

// Finds the font size at which the no-break space is `width` wide. With a ratio of 0.25, 7 px
// needs a 28 px font, stored as 2800. The shift is 0 because nothing visible is drawn in the
// spacer.
fw::RunScript spacer_script(const ProseContext& cx, float width) {
  return fw::RunScript{fw::RunScript::Kind::Sized,
                       prose_round_size(std::round(width / cx.space_ratio * 100.0)), 0};
}

void apply_run_style(std::vector<fw::HighlightRun>& runs, std::size_t start, std::size_t end,
                     const fw::HighlightRun& patch) {
  // Finds the first run that ends after `start` by binary search, so the runs must already be in
  // order.
  auto it = std::partition_point(runs.begin(), runs.end(),
                                 [&](const fw::HighlightRun& r) { return r.end <= start; });
  // When one run holds the whole range it is cut into up to three parts: patching 3..5 in a run
  // 0..10 gives 0..3, 3..5 and 5..10. The outer parts are left out when the range touches an edge,
  // so no empty run appears.
  if (it != runs.end() && it->begin <= start && it->end >= end) {
    const fw::HighlightRun base = *it;
    std::vector<fw::HighlightRun> parts;
    if (base.begin < start) {
      fw::HighlightRun before = base;
      before.end = start;
      parts.push_back(std::move(before));
    }
    fw::HighlightRun middle = fw::merge_highlight(base, patch);
    middle.begin = start;
    middle.end = end;
    parts.push_back(std::move(middle));
    if (end < base.end) {
      fw::HighlightRun after = base;
      after.begin = end;
      parts.push_back(std::move(after));
    }
    // Erasing invalidates the old iterator; the one returned marks the gap where the parts go,
    // which keeps the vector in order.
    it = runs.erase(it);
    runs.insert(it, parts.begin(), parts.end());
    return;
  }
  fw::HighlightRun run = patch;
  run.begin = start;
  run.end = end;
  runs.insert(it, std::move(run));
}

SelectableText build_text_element(ProseContext& cx, const RichText& rich, std::uint8_t align) {
  // The index is taken before any other work, so each call uses up one number, even for empty
  // text.
  const std::size_t block_index = cx.text_block_counter++;
  const theme::ResolvedTheme& th = cx.theme;
  std::vector<fw::HighlightRun> chips;
  auto decorations = std::make_shared<std::vector<TextDecoration>>();

  // 3. Component spans: key and badge chips, inline icons, gaps.
  for (const ComponentSpan& span : rich.component_spans) {
    if (std::holds_alternative<KbdSpan>(span.kind) || std::holds_alternative<BadgeSpan>(span.kind)) {
      // A chip's text is a two-byte UTF-8 no-break space, the label, and another such space. Fewer
      // than 5 bytes leaves no room for a label, so the span gets neither runs nor a box.
      if (span.end < span.start + 5) continue;
      const bool kbd = std::holds_alternative<KbdSpan>(span.kind);
      const std::size_t label_start = span.start + 2, label_end = span.end - 2;
      fw::Hsla foreground, background;
      std::optional<fw::Hsla> ring;
      float side = 0, label_size = 0, height = 0, radius = 0;
      if (kbd) {
        ring = th.line_strong;
        background = th.surface;
        foreground = th.text_body;
        float w = 0;
        const std::string_view label =
            std::string_view(rich.text).substr(label_start, label_end - label_start);
        for (std::size_t i = 0; i < label.size();) {
          const auto step = fw::decode_utf8(label, i);
          std::optional<float> advance;
          // The label is measured in the medium font at 11 px, the weight and size its run gets
          // below. A character that cannot be measured counts as 6.6 px.
          if (cx.text_system) advance = cx.text_system->advance(cx.medium_font, 11, step.code_point);
          w += advance ? *advance : 6.6f;
          i += step.length;
        }
        // Pads a short key to 20 px and gives a long one at least 4 px a side: a label of 8 px
        // gets 6 + 8 + 6 = 20, one of 30 px gets 4 + 30 + 4 = 38.
        side = std::max((20 - w) * 0.5f, 4.0f);
        label_size = 11;
        height = 20;
        radius = th.radius_px / 1.5f;
      } else {
        const auto& badge = std::get<BadgeSpan>(span.kind);
        theme::SemanticColor color = theme::SemanticColor::Primary;
        // A missing name and one that does not parse end alike, with the default set above, so a
        // mistyped colour still draws a badge.
        if (badge.color) color = theme::parse_color_name(*badge.color).value_or(color);
        theme::ColorVariant variant = theme::ColorVariant::Subtle;
        if (badge.variant) variant = theme::parse_color_variant(*badge.variant).value_or(variant);
        const auto colors = theme::resolve_variant_colors(th, color, variant);
        ring = colors.border;
        background = colors.background;
        foreground = colors.text;
        side = 8;
        label_size = 12;
        height = 24;
        radius = 999;
      }
      fw::HighlightRun first = prose_run(span.start, label_start);
      first.script = spacer_script(cx, side);
      fw::HighlightRun label = prose_run(label_start, label_end);
      label.color = foreground;
      label.font_weight = 500;
      label.script = prose_sized(label_size, cx.text_size);
      fw::HighlightRun last = prose_run(label_end, span.end);
      last.script = spacer_script(cx, side);
      chips.push_back(std::move(first));
      chips.push_back(std::move(label));
      chips.push_back(std::move(last));
      // The box covers the spacers as well as the label, so the side padding lies inside the chip.
      decorations->push_back({span.start, span.end, ChipBox{background, radius, height, ring}});
    } else if (const auto* icon = std::get_if<IconSpan>(&span.kind)) {
      // The themed name is tried first and the name as written second. Without an app neither
      // look-up runs, and the decoration holds the written name with a null SVG.
      std::string name = resolve_themed_icon_name(th, icon->name);
      SharedSvg svg = (cx.app ? lookup_icon_svg(*cx.app, name) : nullptr);
      if (!svg) {
        name = icon->name;
        svg = (cx.app ? lookup_icon_svg(*cx.app, name) : nullptr);
      }
      fw::HighlightRun run = prose_run(span.start, span.end);
      run.script = spacer_script(cx, 16);
      chips.push_back(std::move(run));
      decorations->push_back({span.start, span.end,
                              InlineIconDecoration{name, svg, 16, icon->color.value_or(th.text_strong)}});
    } else if (const auto* gap = std::get_if<GapSpan>(&span.kind)) {
      fw::HighlightRun run = prose_run(span.start, span.end);
      run.script = spacer_script(cx, gap->width);
      chips.push_back(std::move(run));
    }
  }

  // 4. Styled runs.
  std::vector<fw::HighlightRun> runs;
  for (const StyledRun& styled : rich.runs) {
    const TextStyle& s = styled.style;
    // Text marked as part of a component gets no run here, since the chips bring their own.
    if (s.component_part) continue;
    if (!(s.bold || s.italic || s.strikethrough || s.code || s.link ||
          s.script != TextStyle::Script::None)) {
      continue;
    }
    fw::HighlightRun run = prose_run(styled.start, styled.end);
    if (s.code) {
      run.font_weight = s.bold ? 700 : static_cast<std::uint16_t>(cx.code_weight);
      run.color = th.text_strong;
      // When the sizes differ, the code's size takes the place of any superscript or subscript the
      // style asks for, since a run holds a single script.
      if (cx.code_size != cx.text_size) {
        run.script = prose_sized(cx.code_size, cx.text_size);
      } else {
        run.script = prose_script(s);
      }
    } else {
      if (s.bold) run.font_weight = 700;
      run.script = prose_script(s);
    }
    // Comes after the code branch so that the link colour replaces the code colour. The weight of
    // 500 is for plain link text; bold and code have already set theirs.
    if (s.link) {
      run.color = cx.link_color;
      if (!s.bold && !s.code) run.font_weight = 500;
    }
    if (s.italic) run.font_style = fw::FontStyle::Italic;
    if (s.strikethrough) run.strikethrough = true;
    runs.push_back(std::move(run));
  }

  // 5. Both lists by start, stable.
  runs.insert(runs.end(), chips.begin(), chips.end());
  // apply_run_style needs the order made here. Being stable, the sort keeps styled runs before
  // chip runs that start at the same byte.
  std::stable_sort(runs.begin(), runs.end(), [](const fw::HighlightRun& a, const fw::HighlightRun& b) {
    return a.begin < b.begin;
  });

  // 6. Inline code: 7 px spacers and the mono family between them.
  for (const ByteRange& code : rich.code_spans) {
    // The same 5-byte minimum as for chips: two bytes of space at each end and at least one byte
    // of code.
    if (code.end < code.start + 5) continue;
    fw::HighlightRun spacer;
    spacer.script = spacer_script(cx, 7);
    // A styled run 4..12 becomes 4..6, 6..10 and 10..12 after the two spacer patches. The mono
    // patch then meets a run that is just the code and keeps its colour and weight.
    apply_run_style(runs, code.start, code.start + 2, spacer);
    apply_run_style(runs, code.end - 2, code.end, spacer);
    fw::HighlightRun mono;
    mono.font_family = cx.mono_family;
    mono.font_fallbacks.assign(std::begin(kMonoFallbacks), std::end(kMonoFallbacks));
    apply_run_style(runs, code.start + 2, code.end - 2, mono);
  }

  SelectableTextProps props;
  props.text = rich.text;
  props.runs = std::move(runs);
  props.code_spans = std::make_shared<const std::vector<ByteRange>>(rich.code_spans);
  props.spacers = std::make_shared<const std::vector<ByteRange>>(rich.spacers);
  props.links = std::make_shared<const std::vector<LinkSpan>>(rich.links);
  props.decorations = std::move(decorations);
  props.selection = cx.selection;
  props.block_index = block_index;
  props.selection_color = cx.selection_color;
  props.code_background = cx.code_background;
  props.code_border = cx.code_border;
  props.link_underline_color = cx.link_color;
  // Adds 3 px above and below the code line: 20 + 6 = 26 px with the defaults.
  props.code_box_height = cx.code_line_height + 6;
  props.text_align = align;
  props.anchor = cx.block_origin;
  return SelectableText(std::move(props));
}

}  // namespace vorl::components
