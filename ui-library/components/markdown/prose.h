#pragma once
// Turning the parsed document into elements: the dispatcher for one node, sibling blocks with
// collapsed margins, the ids of stateful elements, and the small built-in components. A component
// name the library has no renderer for takes the fallback (its default slot as blocks).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/element/element.h"
#include "ui-library/components/markdown/prose_context.h"
#include "ui-library/use/system.h"

namespace vorl::components {

fw::AnyElement render_node(ProseContext& cx, const Node& node, fw::Window& window, fw::App& app);
std::vector<fw::AnyElement> render_blocks(ProseContext& cx, const std::vector<Node>& nodes,
                                          bool tight, fw::Window& window, fw::App& app);
// One block of such a list in its box, `top` px below the block before it.
fw::AnyElement render_spaced_block(ProseContext& cx, const Node& node, float top,
                                   fw::Window& window, fw::App& app);

// "name-n" under the document's id; no counter moves.
fw::ElementId named_child_id(const ProseContext& cx, std::string_view name, std::size_t n);
// "prefix-n" with n the next value of the element-id counter.
fw::ElementId child_element_id(ProseContext& cx, std::string_view prefix);

// Appends an icon placeholder (and a gap of `gap` px when above 0) to a text.
void append_inline_icon(RichText& text, const std::string& icon, std::optional<fw::Hsla> color,
                        float gap);

const Slot* find_default_slot(const std::vector<Slot>& slots);
const std::vector<Node>& default_slot_children(const std::vector<Slot>& slots);

// The four inline text metrics of the context, replaced while one text or body is built and put
// back after it.
struct ProseMetrics {
  float text_size, code_size, code_line_height, code_weight;
};
ProseMetrics prose_swap_metrics(ProseContext& cx, ProseMetrics next);

// The colour with its alpha multiplied by `factor`.
fw::Hsla prose_tinted(fw::Hsla c, float factor);
// The text colour on a tinted note: lightness x 0.8 in a light theme, moved 45 % towards white in
// a dark one.
fw::Hsla prose_note_text_color(fw::Hsla c, bool dark);

// The copy state of one copy control under `id` ("copy" beneath it): copied for two seconds after
// the last press.
fw::Entity<use::ClipboardState> prose_copy_state(const fw::ElementId& id, fw::Window& window,
                                                 fw::App& app);

// The scroll position kept under `key` between renders.
fw::ScrollHandle prose_scroll_handle(const fw::ElementId& key, fw::Window& window);

// Markdown pictures load only from https: addresses (text from outside must not make the app read
// local files or reach other hosts' plain HTTP); any other source shows its alt text.
bool markdown_image_allowed(std::string_view url);

}  // namespace vorl::components
