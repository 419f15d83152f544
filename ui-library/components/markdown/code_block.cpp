/*
 * Draws one code block and caches its syntax highlighting between renders. The renderer takes a
 * block index, derives the element id from it, gets coloured runs from the context's cache or
 * straight from the highlighter, and stacks an optional header, the selectable code and a
 * hover-only copy button. The cache keeps two generations, the current render's entries and the
 * previous one's, and relies on end_render being called once after each render to age them.
 */
#include "ui-library/components/markdown/code_block.h"

#include "framework/element/div.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/markdown/prose.h"
#include "ui-library/components/syntax/language_icon.h"
#include "ui-library/use/system.h"

namespace vorl::components {
namespace {

// 0.375 rem at 16 px, so 6 px; being a constant, it does not follow a changed rem size.
constexpr float kCodeRadius = 0.375f * 16;

}  // namespace

// Looks in the current generation, then the previous one, and highlights only when both miss. The
// palette is not part of the key: entries are told apart by the dark flag, the language and the
// code.
std::vector<fw::HighlightRun> CodeRunsCache::runs(std::string_view language, const std::string& code,
                                                  const SyntaxPalette& palette, bool dark) {
  std::string key;
  // The 2 covers the flag character and the NUL.
  key.reserve(language.size() + code.size() + 2);
  key.push_back(dark ? 'd' : 'l');
  key.append(language);
  // Keeps language and code apart; without it "c" with "pp" and "cp" with "p" would make the same
  // key.
  key.push_back('\0');
  key.append(code);
  if (auto it = current_.find(key); it != current_.end()) return it->second.text_runs();
  if (auto it = previous_.find(key); it != previous_.end()) {
    // The runs are taken before the entry is moved out. Moving it into the current generation is
    // what lets it survive the next end_render.
    auto runs = it->second.text_runs();
    current_.emplace(std::move(key), std::move(it->second));
    previous_.erase(it);
    return runs;
  }
  auto highlighted = highlight_code(language, code, palette);
  auto runs = highlighted.text_runs();
  current_.emplace(std::move(key), std::move(highlighted));
  return runs;
}

// An entry used in one render survives the next without being used, then goes: the first call
// moves it to previous_, and the second overwrites it there. The clear is needed because a
// moved-from map has no specified contents.
void CodeRunsCache::end_render() {
  previous_ = std::move(current_);
  current_.clear();
}

fw::AnyElement render_prose_code_block(ProseContext& cx, const std::optional<std::string>& language,
                                       std::optional<std::string> filename, const std::string& code,
                                       CodeBlockOptions options, fw::Window& window, fw::App& app) {
  const std::size_t n = cx.text_block_counter++;
  const fw::ElementId id = named_child_id(cx, "code", n);
  // From here on an empty filename means no header, which also decides the body's top corners and
  // the button's position.
  if (!options.show_filename) filename.reset();
  const theme::ResolvedTheme& th = cx.theme;

  SelectableTextProps props;
  props.text = code;
  // Without a language there are no runs, and the code is shown as plain text.
  if (language) {
    props.runs = cx.code_runs ? cx.code_runs->runs(*language, code, cx.syntax_palette, cx.dark)
                              : highlight_code(*language, code, cx.syntax_palette).text_runs();
  }
  props.selection = cx.selection;
  props.block_index = n;
  props.anchor = cx.block_origin;
  props.selection_color = cx.selection_color;
  props.code_background = cx.code_background;
  props.code_border = cx.code_border;
  props.link_underline_color = cx.link_color;
  props.code_box_height = 0;

  const auto state = prose_copy_state(id, window, app);
  const bool copied = use::is_copied(state, app);

  // The hover group is named after this block's id, so pointing at one block does not reveal
  // another's button. `relative` makes the root the reference for the absolutely placed overlay.
  fw::Div root = fw::div().id(id).group(to_string(id) + "-group").relative().flex().flex_col().min_w(
      fw::px(0));
  if (filename) {
    std::optional<std::string> icon = code_language_icon(*filename);
    // The file name decides the icon first; the language helps only when the name yields none.
    if (!icon && language) icon = code_language_icon(*language);
    fw::Div header = fw::div()
                         .flex()
                         .flex_row()
                         .items_center()
                         .gap(fw::px(6))
                         .py(fw::rems(0.75f))
                         .px_(fw::rems(1))
                         .bg(th.surface);
    if (options.framed) {
      // No bottom border, because the body's top border already draws that line.
      header.border_t(1).border_r(1).border_l(1).border_b(0).border_color(
          th.line_subtle);
    }
    if (options.round_top) {
      header.style().corner_radii.top_left = kCodeRadius;
      header.style().corner_radii.top_right = kCodeRadius;
    }
    if (icon) header.child(fw::AnyElement(Icon(*icon).size(16)));
    header.child(fw::AnyElement(fw::div()
                                    .text_size(fw::rems(0.875f))
                                    .line_height({fw::LineHeight::Unit::Px, 24})
                                    .text_color(th.text_body)
                                    .child(fw::AnyElement(*filename))));
    root.child(fw::AnyElement(std::move(header)));
  }

  fw::Div body = fw::div()
                     .py(fw::rems(0.75f))
                     .px_(fw::rems(1))
                     .bg(th.surface_subtle)
                     .border_t(1)
                     .border_color(th.line_subtle)
                     .font_family(cx.mono_family)
                     .text_size(fw::rems(0.875f))
                     .line_height({fw::LineHeight::Unit::Px, 24})
                     .text_color(th.text_body);
  body.style().text.font_style = fw::FontStyle::Normal;
  body.style().text.font_fallbacks =
      std::vector<std::string>(std::begin(kMonoFallbacks), std::end(kMonoFallbacks));
  if (options.framed) {
    body.border_r(1).border_b(1).border_l(1);
    body.style().corner_radii.bottom_left = kCodeRadius;
    body.style().corner_radii.bottom_right = kCodeRadius;
  }
  // Only the topmost part rounds the upper corners, so the body does it when there is no header.
  if (options.round_top && !filename) {
    body.style().corner_radii.top_left = kCodeRadius;
    body.style().corner_radii.top_right = kCodeRadius;
  }
  body.child(fw::AnyElement(SelectableText(std::move(props))));
  root.child(fw::AnyElement(std::move(body)));

  Button button = new_button(child_id(id, "copy-button"), "");
  button.leading_icon = copied ? "i-lucide-copy-check" : "i-lucide-copy";
  button.color = theme::ColorRole::Neutral;
  button.color_set = true;
  button.variant = theme::ColorVariant::Outline;
  button.variant_set = true;
  button.size = ButtonSize::Sm;
  button.size_set = true;
  button.accessible_label = "Copy code to clipboard";
  // The handler runs after this call has returned, so it holds its own copy of the code instead of
  // the reference.
  button = button_on_click(std::move(button),
                           [code, state](const fw::ClickEvent&, fw::Window&, fw::App& a) {
                             use::copy_to_clipboard(code, state, a);
                           });
  fw::StyleRefinement visible;
  visible.opacity = 1;
  // The overlay has opacity 0 until the group is hovered. The header is 48 px high at a 16 px rem
  // (24 of line height and 12 of padding above and below), so 59 puts the button 11 px below it,
  // the same inset as without a header.
  root.child(fw::AnyElement(fw::div()
                                .id(child_id(id, "copy-overlay"))
                                .absolute()
                                .right(fw::px(11))
                                .top(fw::px(filename ? 59 : 11))
                                .opacity(0)
                                .group_hover(to_string(id) + "-group", std::move(visible))
                                .child(fw::AnyElement(std::move(button)))));
  return fw::AnyElement(std::move(root));
}

}  // namespace vorl::components
