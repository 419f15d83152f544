/*
 * Turns a Markdown value into a column of block elements with a transparent overlay on top, and
 * wires up copying, selecting and link clicks. Each render fetches the state kept under the
 * document's id, brings its parse up to date, builds the blocks and then trims the selection's
 * block list to match. The selection object ties the parts together: the blocks are built with it,
 * the overlay's mouse listeners change it, and the two key actions work on it. Those actions need
 * register_markdown_keymap to have bound their keys.
 */
#include "ui-library/components/markdown/view.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "framework/app/app.h"
#include "framework/element/canvas.h"
#include "framework/element/div.h"
#include "framework/window/keymap.h"
#include "ui-library/components/markdown/prose.h"
#include "ui-library/components/markdown/prose_context.h"
#include "ui-library/router/links.h"
#include "ui-library/theme/design.h"
#include "ui-library/use/system.h"

namespace vorl::components {

namespace {

bool md_starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// For this frame: a press over the document starts a selection, a move extends it and a release
// ends it, each on the text's shared state.
void register_selection_listeners(std::shared_ptr<const SelectionListenerContext> cx,
                                  fw::Window& window) {
  // Each listener captures its own copy of the shared pointer, so the context lives as long as the
  // last of them. get_if yields null for other kinds of input, which the listener then ignores.
  window.on_mouse_event(
      [cx](const fw::PlatformInput& input, fw::DispatchPhase phase, fw::Window& w, fw::App& a) {
        if (const auto* down = std::get_if<fw::MouseDownEvent>(&input)) {
          start_text_selection(*down, phase, *cx, w, a);
        }
      },
      std::nullopt, fw::DispatchPhase::Bubble);
  window.on_mouse_event(
      [cx](const fw::PlatformInput& input, fw::DispatchPhase phase, fw::Window& w, fw::App& a) {
        if (const auto* move = std::get_if<fw::MouseMoveEvent>(&input)) {
          extend_text_selection(*move, phase, *cx, w, a);
        }
      },
      std::nullopt, fw::DispatchPhase::Bubble);
  window.on_mouse_event(
      [cx](const fw::PlatformInput& input, fw::DispatchPhase phase, fw::Window& w, fw::App& a) {
        if (const auto* up = std::get_if<fw::MouseUpEvent>(&input)) {
          end_text_selection(*up, phase, *cx, w, a);
        }
      },
      std::nullopt, fw::DispatchPhase::Bubble);
}

}  // namespace

void open_markdown_link(const std::string& url, fw::Window&, fw::App& app) {
  if (md_starts_with(url, "http://") || md_starts_with(url, "https://") ||
      md_starts_with(url, "mailto:")) {
    router::open_external_url(url, app);
  }
}

void register_markdown_keymap(fw::App& app) {
  // The check leaves an action that is already registered as it is, so a repeated call does not
  // register it twice.
  if (!fw::is_action_registered(app, kCopySelectionAction)) {
    fw::register_action(app, kCopySelectionAction,
                        "Copies the selected text of the focused Markdown document.");
  }
  if (!fw::is_action_registered(app, kSelectAllTextAction)) {
    fw::register_action(app, kSelectAllTextAction,
                        "Selects all of the focused Markdown document's text.");
  }
  // The context is the one render_markdown puts on its column, which limits these keys to a
  // document that holds the focus.
  const std::array<fw::KeyBindingText, 3> bindings{{
      {"secondary-c", kCopySelectionAction, std::string(kMarkdownKeyContext)},
      {"secondary-a", kSelectAllTextAction, std::string(kMarkdownKeyContext)},
      {"ctrl-insert", kCopySelectionAction, std::string(kMarkdownKeyContext)},
  }};
  fw::bind_keys(app, bindings);
}

fw::AnyElement render_markdown(Markdown markdown, fw::Window& window, fw::App& app) {
  // These references point into the by-value parameter and end with this call; callbacks that run
  // later must capture copies.
  const fw::ElementId& id = markdown.id;
  const std::shared_ptr<const std::string>& source = markdown.source;
  const std::shared_ptr<const LinkHandler>& on_link_click = markdown.on_link_click;
  const std::shared_ptr<ScrollspyPositions>& scroll_spy = markdown.scroll_spy;
  const bool outer_spacing = markdown.outer_spacing;
  const std::optional<fw::EntityId> view = window.current_view();
  // The key derives from the document's id, so a new id starts with an empty selection and a fresh
  // parse.
  auto state =
      window.with_keyed_state<MarkdownState>(child_id(id, "markdown"), app, MarkdownState{});
  state.update(app, [&](MarkdownState& s, fw::Context<MarkdownState>&) {
    parse_markdown_source(s, source ? std::string_view(*source) : std::string_view());
    // MarkdownState leaves this pointer null, so the first render creates the cache and later ones
    // reuse it.
    if (!s.code_runs) s.code_runs = std::make_shared<CodeRunsCache>();
  });
  const MarkdownState& s = state.read(app);
  const fw::FocusHandle focus_handle = s.focus_handle;
  const SharedSelection selection = s.selection;
  const theme::ResolvedTheme& th = theme::current_resolved_theme(app);
  LinkHandler link_handler = on_link_click ? *on_link_click : LinkHandler(&open_markdown_link);
  // The cast gives null when the window's measurer is not a TextSystem.
  ProseContext cx = make_prose_context(th, dynamic_cast<fw::TextSystem*>(&window.text_measurer()),
                                       selection, id, link_handler, scroll_spy);
  cx.app = &app;
  cx.code_runs = s.code_runs;

  // The parsed nodes, copied (their texts are shared).
  std::vector<Node> nodes;
  nodes.reserve(s.blocks.size());
  for (const Block& b : s.blocks) nodes.push_back(b.node);
  std::vector<fw::AnyElement> blocks = render_blocks(cx, nodes, false, window, app);
  // Must follow render_blocks, which advances the counter. A paragraph, a heading, a code block
  // and a heading take 0 to 3 and leave it at 4; entries from a longer earlier text are cut off.
  selection->text_blocks.resize(cx.text_block_counter);
  cx.code_runs->end_render();

  float pad_top = 0, pad_bottom = 0;
  // front() and back() need at least one node, so an empty document gets no padding. With a
  // closing paragraph the bottom padding is 20.
  if (outer_spacing && !nodes.empty()) {
    pad_top = block_margins(nodes.front(), false).top;
    pad_bottom = block_margins(nodes.back(), false).bottom;
  }

  fw::Div column = fw::div()
                       .id(id)
                       .key_context(kMarkdownKeyContext)
                       .track_focus(focus_handle)
                       .on_action(kCopySelectionAction,
                                  [selection](const fw::Action&, fw::Window&, fw::App& a) {
                                    copy_selection(*selection, a);
                                  })
                       .on_action(kSelectAllTextAction,
                                  [selection](const fw::Action&, fw::Window& w, fw::App&) {
                                    select_all_text(*selection, w);
                                  })
                       .relative()
                       .flex()
                       .flex_col()
                       .w_full()
                       .min_w(fw::px(0))
                       .text_size(fw::rems(1))
                       .line_height({fw::LineHeight::Unit::Px, 28})
                       .pt(fw::px(pad_top))
                       .pb(fw::px(pad_bottom));
  for (fw::AnyElement& block : blocks) column.child(std::move(block));

  // The overlay over the whole document hears the pointer for selections and link clicks; its
  // hitbox does not block, so buttons beneath it still hover and click.
  auto overlay = fw::canvas(
      [](const fw::Bounds& bounds, fw::Window& w, fw::App&) {
        return w.insert_hitbox(bounds, fw::HitboxBehavior::Normal);
      },
      [view, selection, focus_handle, link_handler](const fw::Bounds&, fw::HitboxId& hitbox,
                                                    fw::Window& w, fw::App&) {
        // Built anew each time the callback runs, since it carries the hitbox just inserted for
        // this frame.
        auto cx = std::make_shared<SelectionListenerContext>();
        cx->selection = selection;
        cx->view = view;
        cx->hitbox = hitbox;
        // Lets a press in the text take the focus, without which the copy and select-all keys
        // would not reach this document.
        cx->focus = [focus_handle](fw::Window& fw_window, fw::App&) {
          fw_window.focus(focus_handle);
        };
        cx->on_link = link_handler;
        register_selection_listeners(std::move(cx), w);
      });
  // Added after the blocks so that it lies over them; the column's relative() makes the zero inset
  // span exactly the column.
  column.child(fw::AnyElement(std::move(overlay).absolute().inset(fw::px(0))));
  return fw::AnyElement(std::move(column));
}

// Callable on an rvalue only, as the fields are moved out and the object is spent afterwards.
fw::AnyElement Markdown::render(fw::Window& window, fw::App& app) && {
  return render_markdown(std::move(*this), window, app);
}

}  // namespace vorl::components
