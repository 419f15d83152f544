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

// What the views of one document's blocks build from: the document's state and the context of
// its last render.
struct MarkdownBlockEnv {
  fw::WeakEntity<MarkdownViewState> state;
  ProseContext context;
  Node too_long;  // the note that ends a cut text
};

namespace {

bool md_starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// A top-level block measured and built before, drawn by a cached view of its own: it builds with
// the registry and id places it had, so the blocks after it keep theirs.
struct MarkdownBlockView {
  std::shared_ptr<MarkdownBlockEnv> env;
  std::size_t index = 0;

  fw::AnyElement render(fw::Window& window, fw::Context<MarkdownBlockView>& c) {
    fw::App& app = c.app();
    // Its colours come from the document's copy of the theme.
    theme::depend_on_resolved_theme(app);
    const std::optional<fw::Entity<MarkdownViewState>> state = env->state.upgrade();
    if (!state) return fw::AnyElement(fw::div());
    const MarkdownViewState& s = state->read(app);
    const std::shared_ptr<MarkdownLayoutMemo> memo = s.layout;
    if (index >= memo->built.size() || index >= memo->view_tops.size()) {
      return fw::AnyElement(fw::div());
    }
    const Node& node = index < s.parse.blocks.size() ? s.parse.blocks[index].node : env->too_long;
    MarkdownLayoutMemo::Built& built = memo->built[index];
    ProseContext cx = env->context;
    cx.text_block_counter = built.text_start;
    cx.element_id_counter = built.id_start;
    cx.block_origin = memo->origins[index];
    fw::AnyElement block = render_spaced_block(cx, node, memo->view_tops[index], window, app);
    const fw::EntityId state_id = state->id();
    const std::size_t texts = cx.text_block_counter - built.text_start;
    const std::size_t ids = cx.element_id_counter - built.id_start;
    if (texts != built.text_count || ids != built.id_count) {
      // The blocks after it move to other places: the document builds them again.
      built.text_count = texts;
      built.id_count = ids;
      app.notify(state_id);
    }
    return fw::AnyElement(fw::div().w_full().min_w(fw::px(0)).child(std::move(block)).on_bounds(
        [memo, i = index, state_id](const fw::Bounds& b, fw::Window&, fw::App& a) {
          // A new height (its content changed): the document gives it a box of that height.
          if (i < memo->heights.size() && memo->heights[i] != b.size.height) {
            memo->heights[i] = b.size.height;
            a.notify(state_id);
          }
        }));
  }
};

}  // namespace

std::string_view markdown_parsed_text(std::string_view source, std::size_t limit, bool* cut) {
  *cut = source.size() > limit;
  if (!*cut) return source;
  const std::size_t lf = limit == 0 ? std::string_view::npos : source.rfind('\n', limit - 1);
  return source.substr(0, lf == std::string_view::npos ? 0 : lf + 1);
}

MarkdownBlockRange markdown_layout_range(float top, float viewport_height) {
  // `top` is the document's top in the window: negative once scrolled past it.
  return {-top - viewport_height, -top + 2 * viewport_height};
}

float estimate_block_height(const Node& node, float width) {
  const float per_line = std::max(20.0f, width / 7.5f);  // characters of body text per line
  auto lines = [&](std::size_t bytes) {
    return std::max(1.0f, std::ceil(static_cast<float>(bytes) / per_line));
  };
  switch (node.kind()) {
    case NodeKind::Paragraph:
      return lines(node.as<ParagraphNode>()->text.text.size()) * 28;
    case NodeKind::Heading:
      return 40;
    case NodeKind::CodeBlock: {
      const auto& code = *node.as<CodeBlockNode>();
      const auto rows = static_cast<float>(std::count(code.code.begin(), code.code.end(), '\n') + 1);
      return rows * 24 + 26 + (code.filename ? 49 : 0);
    }
    case NodeKind::List: {
      float total = 0;
      for (const ListEntry& entry : node.as<ListNode>()->items) {
        float entry_height = 0;
        for (const Node& child : entry.children) entry_height += estimate_block_height(child, width - 24);
        total += std::max(28.0f, entry_height) + 8;
      }
      return total;
    }
    case NodeKind::PipeTable:
      return static_cast<float>(node.as<TableNode>()->body_rows() + 1) * 45 + 2;
    case NodeKind::Component: {
      std::size_t bytes = 0;
      for (const Slot& slot : node.as<ComponentNode>()->slots) bytes += slot.source.size();
      return lines(bytes) * 28 + 48;
    }
    default:
      return 60;
  }
}

void open_markdown_link(const std::string& url, fw::Window&, fw::App& app) {
  if (md_starts_with(url, "http://") || md_starts_with(url, "https://") ||
      md_starts_with(url, "mailto:")) {
    router::open_external_url(url, app);
  }
}

void register_markdown_keymap(fw::App& app) {
  if (!fw::is_action_registered(app, kCopySelectionAction)) {
    fw::register_action(app, kCopySelectionAction,
                        "Copies the selected text of the focused Markdown document.");
  }
  if (!fw::is_action_registered(app, kSelectAllTextAction)) {
    fw::register_action(app, kSelectAllTextAction,
                        "Selects all of the focused Markdown document's text.");
  }
  const std::array<fw::KeyBindingText, 3> bindings{{
      {"secondary-c", kCopySelectionAction, std::string(kMarkdownKeyContext)},
      {"secondary-a", kSelectAllTextAction, std::string(kMarkdownKeyContext)},
      {"ctrl-insert", kCopySelectionAction, std::string(kMarkdownKeyContext)},
  }};
  fw::bind_keys(app, bindings);
}

fw::AnyElement Markdown::render(fw::Window& window, fw::App& app) && {
  const std::optional<fw::EntityId> view = window.current_view();
  auto state = window.with_keyed_state<MarkdownViewState>(child_id(id, "markdown"), app,
                                                          MarkdownViewState{});
  state.update(app, [&](MarkdownViewState& s, fw::Context<MarkdownViewState>&) {
    bool cut = false;
    const std::string_view text =
        markdown_parsed_text(source ? std::string_view(*source) : std::string_view(),
                             kMarkdownSizeLimit, &cut);
    s.cut = cut;
    const std::uint64_t generation = s.parse.generation;
    const std::size_t old_count = s.parse.blocks.size();
    const bool append = generation != 0 && text.size() > s.parse.source.size() &&
                        s.parse.source.is_prefix_of(text);
    parse_markdown_source(s.parse, text);
    if (s.parse.generation != generation) {
      // What is known of the blocks an append keeps stays (not the last two, which it parses
      // again); anything else is built and measured again.
      const std::size_t kept =
          append && !s.parse.has_reference_definitions && old_count >= 2 ? old_count - 2 : 0;
      if (s.layout->heights.size() > kept) s.layout->heights.resize(kept);
      if (s.layout->built.size() > kept) s.layout->built.resize(kept);
      if (s.layout->estimates.size() > kept) s.layout->estimates.resize(kept);
      if (s.layout->views.size() > kept) s.layout->views.resize(kept);
      if (s.layout->used_heights.size() > kept) s.layout->used_heights.resize(kept);
      if (s.layout->maybe_placed.size() > kept) s.layout->maybe_placed.resize(kept);
      if (kept == 0) s.layout->above_shift = 0;
    }
    if (!s.code_runs) s.code_runs = std::make_shared<CodeRunsCache>();
    if (!s.block_env) s.block_env = std::make_shared<MarkdownBlockEnv>();
  });
  const MarkdownViewState& s = state.read(app);
  const fw::FocusHandle focus_handle = s.focus_handle;
  const SharedSelection selection = s.selection;
  const theme::ResolvedTheme& th = theme::current_resolved_theme(app);
  LinkHandler link_handler = on_link_click ? *on_link_click : LinkHandler(&open_markdown_link);
  ProseContext cx = make_prose_context(th, dynamic_cast<fw::TextSystem*>(&window.text_measurer()),
                                       selection, id, link_handler, scroll_spy);
  cx.app = &app;

  std::vector<const Node*> nodes;
  nodes.reserve(s.parse.blocks.size() + 1);
  for (const Block& b : s.parse.blocks) nodes.push_back(&b.node);
  Node too_long;
  if (s.cut) {
    ParagraphNode note;
    push_styled_text(note.text, kMarkdownTooLongText, TextStyle{});
    too_long.payload = std::move(note);
    nodes.push_back(&too_long);
  }
  cx.code_runs = s.code_runs;
  const std::shared_ptr<MarkdownLayoutMemo> memo = s.layout;
  // Blocks that record where they are for a scroll spy are built every render.
  const bool cache_blocks = scroll_spy == nullptr;
  const std::shared_ptr<MarkdownBlockEnv> env = s.block_env;
  env->state = state.downgrade();
  env->context = cx;
  env->too_long = too_long;
  const float width = memo->width > 0 ? memo->width : window.viewport_size().width;
  const MarkdownBlockRange range =
      markdown_layout_range(memo->top, window.viewport_size().height);
  memo->heights.resize(nodes.size(), 0);
  if (memo->estimated_width != width) {
    memo->estimates.clear();
    memo->estimated_width = width;
  }
  memo->estimates.resize(nodes.size(), -1);
  memo->built.resize(nodes.size());
  memo->views.resize(nodes.size());
  memo->view_tops.resize(nodes.size(), -1);
  memo->maybe_placed.resize(nodes.size(), true);
  while (memo->origins.size() < nodes.size()) {
    memo->origins.push_back(std::make_shared<fw::Point>());
  }
  memo->built_from = range.from;
  memo->built_to = range.to;
  memo->space_before = memo->space_after = false;

  float pad_top = 0, pad_bottom = 0;
  if (outer_spacing && !nodes.empty()) {
    pad_top = block_margins(*nodes.front(), false).top;
    pad_bottom = block_margins(*nodes.back(), false).bottom;
  }

  fw::Div column = fw::div()
                       .id(id)
                       .key_context(kMarkdownKeyContext)
                       .track_focus(focus_handle)
                       .relative()
                       .flex()
                       .flex_col()
                       .w_full()
                       .min_w(fw::px(0))
                       .text_size(fw::rems(1))
                       .line_height({fw::LineHeight::Unit::Px, 28})
                       .pt(fw::px(pad_top))
                       .pb(fw::px(pad_bottom))
                       .on_action(kCopySelectionAction,
                          [selection](const fw::Action&, fw::Window&, fw::App& a) {
                            copy_selection(*selection, a);
                          })
               .on_action(kSelectAllTextAction,
                          [selection](const fw::Action&, fw::Window& w, fw::App&) {
                            select_all_text(*selection, w);
                          });
  // Each block's place: its top margin and its height (measured, or estimated until it is).
  if (memo->margins_generation != s.parse.generation || memo->top_margins.size() != nodes.size()) {
    memo->top_margins.resize(nodes.size());
    float previous_bottom = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      const BlockMargins margins = block_margins(*nodes[i], false);
      memo->top_margins[i] = i == 0 ? 0 : std::max(previous_bottom, margins.top);
      previous_bottom = margins.bottom;
    }
    memo->margins_generation = s.parse.generation;
  }
  const std::vector<float>& top_margins = memo->top_margins;
  std::vector<float> heights(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    float& estimate = memo->estimates[i];
    if (memo->heights[i] <= 0 && estimate < 0) estimate = estimate_block_height(*nodes[i], width);
    heights[i] = memo->heights[i] > 0 ? memo->heights[i] : top_margins[i] + estimate;
  }
  // Blocks above the first one in view that took another height since the last render (laid out
  // for the first time, mostly) would move everything in view: the space left for the blocks
  // out of range above takes the difference instead, so what is in view stays where it is.
  // A block laid out last time took the height it measured; one left out, the height it was
  // given (`used_heights`: that height, below 0 when laid out, 0 before the first render).
  memo->used_heights.resize(nodes.size(), 0);
  {
    float shift = memo->above_shift, at = pad_top + memo->above_shift;
    for (std::size_t i = 0; i < nodes.size() && memo->used_heights[i] != 0; ++i) {
      const float used = memo->used_heights[i];
      const float was = used > 0 ? used : heights[i];
      if (at + was > -memo->top) break;
      at += was;
      shift -= heights[i] - was;
    }
    // Only a space above can take it: with the first block in range the document starts at its
    // real top again.
    const float first_bottom = pad_top + shift + (nodes.empty() ? 0 : heights[0]);
    memo->above_shift = first_bottom >= range.from ? 0 : shift;
  }

  // Every block is built once (its text takes its place in the selection's registry, so selecting
  // and copying cover the whole document), but only those near the visible part are laid out.
  // A block coming into range in the outer half screen is measured aside, out of the flow, and
  // takes its place in the next render, where its height is known and the shift above can take
  // the difference.
  const float view_height = window.viewport_size().height;
  const float seen_from = -memo->top - view_height / 2, seen_to = -memo->top + 1.5f * view_height;
  float y = pad_top + memo->above_shift, space = memo->above_shift;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const float top_margin = top_margins[i];
    const float height = heights[i];
    const bool near = y + height >= range.from && y <= range.to;
    const bool aside = near && memo->heights[i] <= 0 && memo->width > 0 &&
                       (y + height < seen_from || y > seen_to);
    const float block_top = y;
    memo->used_heights[i] = near && !aside ? -1 : height;
    y += height;
    MarkdownLayoutMemo::Built& built = memo->built[i];
    const bool kept = built.text_start == cx.text_block_counter &&
                      built.id_start == cx.element_id_counter;
    if (near) memo->maybe_placed[i] = true;
    if (!near && kept) {
      // Its registry entries from the build that made them stay; they are no longer placed.
      for (std::size_t k = built.text_start; memo->maybe_placed[i] &&
                                             k < built.text_start + built.text_count &&
                                             k < selection->text_blocks.size();
           ++k) {
        if (auto& entry = selection->text_blocks[k]; entry && entry->layout) {
          entry->layout->placed = false;
        }
      }
      memo->maybe_placed[i] = false;
      cx.text_block_counter += built.text_count;
      cx.element_id_counter += built.id_count;
    }
    std::optional<fw::AnyView>& view = memo->views[i];
    // A block built before at these places, measured and still near, is drawn by its view.
    const bool cached = near && kept && cache_blocks && built.text_start != SIZE_MAX &&
                        memo->heights[i] > 0;
    if (!cached || memo->view_tops[i] != top_margin) view.reset();
    std::optional<fw::AnyElement> block;
    if (cached) {
      if (!view) {
        view.emplace(app.new_entity<MarkdownBlockView>(MarkdownBlockView{env, i}));
        memo->view_tops[i] = top_margin;
      }
      cx.text_block_counter += built.text_count;
      cx.element_id_counter += built.id_count;
      fw::StyleRefinement box;
      box.width = fw::layout::percent(100);
      box.height = fw::layout::px(memo->heights[i]);
      block = view->cached(box).into_element();
    } else if (near || !kept) {
      built.text_start = cx.text_block_counter;
      built.id_start = cx.element_id_counter;
      cx.block_origin = memo->origins[i];
      if (near) {
        block = render_spaced_block(cx, *nodes[i], top_margin, window, app);
      } else {
        // Far from view: only its texts' places in the registry are wanted.
        register_block_texts(cx, *nodes[i], window, app);
      }
      cx.block_origin.reset();
      built.text_count = cx.text_block_counter - built.text_start;
      built.id_count = cx.element_id_counter - built.id_start;
    }
    if (aside) {
      column.child(fw::AnyElement(
          fw::div()
              .absolute()
              .top(fw::px(block_top))
              .left(fw::px(0))
              .w_full()
              .child(std::move(*block))
              .on_bounds([memo, i](const fw::Bounds& b, fw::Window&, fw::App&) {
                if (i < memo->origins.size()) *memo->origins[i] = b.origin;
                if (i < memo->heights.size()) memo->heights[i] = b.size.height;
              })));
    }
    if (!near || aside) {
      space += height;
      if (y <= range.from || block_top < -memo->top) {
        memo->space_before = true;
      } else {
        memo->space_after = true;
      }
      continue;
    }
    if (space < 0) {
      // The blocks above are shorter than the shift: the document moves by what is left.
      memo->above_shift -= space;
      space = 0;
    }
    if (space > 0) {
      column.child(fw::AnyElement(fw::div().w_full().flex_none().h(fw::px(space))));
      space = 0;
    }
    column.child(fw::AnyElement(
        fw::div()
            .w_full()
            .min_w(fw::px(0))
            .flex_none()
            .child(std::move(*block))
            .on_bounds([memo, i, cached](const fw::Bounds& b, fw::Window&, fw::App&) {
              // Before the block's own prepaint: its texts read where it is now.
              if (i < memo->origins.size()) *memo->origins[i] = b.origin;
              if (!cached && i < memo->heights.size()) memo->heights[i] = b.size.height;
            })));
  }
  if (space > 0) column.child(fw::AnyElement(fw::div().w_full().flex_none().h(fw::px(space))));
  selection->text_blocks.resize(cx.text_block_counter);
  cx.code_runs->end_render();

  // The overlay over the whole document hears the pointer for selections and link clicks; its
  // hitbox does not block, so buttons beneath it still hover and click.
  auto overlay = fw::canvas(
      [](const fw::Bounds& bounds, fw::Window& w, fw::App&) {
        return w.insert_hitbox(bounds, fw::HitboxBehavior::Normal);
      },
      [view, selection, focus_handle, link_handler, memo](const fw::Bounds&, fw::HitboxId& hitbox,
                                                    fw::Window& w, fw::App&) {
        auto cx = std::make_shared<SelectionListenerContext>();
        cx->selection = selection;
        cx->view = view;
        cx->hitbox = hitbox;
        cx->focus = [focus_handle](fw::Window& fw_window, fw::App&) {
          fw_window.focus(focus_handle);
        };
        cx->on_link = link_handler;
        cx->redraw_texts = [memo](fw::Window& win, std::size_t first, std::size_t last) {
          for (std::size_t i = 0; i < memo->views.size() && i < memo->built.size(); ++i) {
            const MarkdownLayoutMemo::Built& b = memo->built[i];
            if (!memo->views[i] || b.text_start > last || b.text_start + b.text_count <= first) {
              continue;
            }
            win.mark_view_dirty(memo->views[i]->entity_id());
          }
        };
        w.on_mouse_event(
            [cx](const fw::PlatformInput& input, fw::DispatchPhase phase, fw::Window& win,
                 fw::App& a) {
              if (const auto* down = std::get_if<fw::MouseDownEvent>(&input)) {
                start_text_selection(*down, phase, *cx, win, a);
              } else if (const auto* move = std::get_if<fw::MouseMoveEvent>(&input)) {
                extend_text_selection(*move, phase, *cx, win, a);
              } else if (const auto* up = std::get_if<fw::MouseUpEvent>(&input)) {
                end_text_selection(*up, phase, *cx, win, a);
              }
            },
            std::nullopt, fw::DispatchPhase::Bubble);
      });
  column.child(fw::AnyElement(std::move(overlay).absolute().inset(fw::px(0))));
  return fw::AnyElement(std::move(column).on_bounds(
      [memo, state_id = state.id()](const fw::Bounds& b, fw::Window& w, fw::App& a) {
        memo->top = b.origin.y;
        const bool new_width = memo->width != b.size.width;
        memo->width = b.size.width;
        const MarkdownBlockRange needed = markdown_layout_range(b.origin.y, w.viewport_size().height);
        // Half a screen of slack either way, so steady scrolling renders now and then.
        const float slack = w.viewport_size().height / 2;
        const bool short_above = memo->space_before && needed.from < memo->built_from - slack;
        const bool short_below = memo->space_after && needed.to > memo->built_to + slack;
        // Told after this frame, so the view renders again in the next one.
        if (short_above || short_below || (new_width && (memo->space_before || memo->space_after))) {
          a.notify(state_id);
        }
      }));
}

}  // namespace vorl::components
