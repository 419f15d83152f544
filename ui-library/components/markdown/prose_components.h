#pragma once
// The documentation components of a markdown document: folds (accordion, collapsible), tabs and
// code groups, the code collapse and preview, cards, callouts, fields, steps, the prompt bar and
// the code tree. Each renderer draws one component node into one element during the view's render;
// what must outlive a frame (a group's tab, a collapse's flag, a tree's open folders, a prompt's
// copy state) is element state under the component's id.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/element/element.h"
#include "ui-library/components/markdown/prose_context.h"
#include "ui-library/theme/variant_colors.h"

namespace vorl::components {

// An unsigned decimal index: an optional "+" then digits only, fitting the type; else none.
std::optional<std::size_t> parse_prose_index(std::string_view text);

// ---- Shared by the folding and framed components ----

struct ProseItem {
  std::string label;
  std::optional<std::string> icon;
  fw::AnyElement content;
};

// The `item_name` components of the default slot, in order, labelled by their "label" prop or
// "Item k" (k counting items only), each with its default slot drawn as blocks.
std::vector<ProseItem> collect_slot_items(ProseContext& cx, const ComponentNode& node,
                                          std::string_view item_name, fw::Window& window,
                                          fw::App& app);

// One element per node, each with a top margin of `spacing` (a paragraph) or the smaller of its
// own top margin and max(spacing, 10); the first has none.
std::vector<fw::AnyElement> render_blocks_spaced(ProseContext& cx, const std::vector<Node>& nodes,
                                                 float spacing, fw::Window& window, fw::App& app);

// ---- Accordion and collapsible ----

// Elements drawn ahead for one render, one slot per row, each handed out once.
using RowElementCache = std::vector<std::optional<fw::AnyElement>>;
// Takes row `index`'s element out of the cache; an empty container when there is none (any
// request after the first, or a row beyond the cache).
fw::AnyElement take_cached_row_element(RowElementCache& cache, std::size_t index);

fw::AnyElement render_prose_accordion(ProseContext& cx, const ComponentNode& node,
                                      fw::Window& window, fw::App& app);
// The accordion's open items at first: the indices of "defaultValue" then "default-value",
// sorted, each once.
std::vector<std::size_t> accordion_default_open(const ComponentNode& node);

struct CollapsibleTrigger {
  std::string close_text, open_text, name, icon;
  fw::Hsla color, hover_color;
};
fw::AnyElement render_collapsible_trigger(const CollapsibleTrigger& trigger, bool open);
fw::AnyElement render_prose_collapsible(ProseContext& cx, const ComponentNode& node,
                                        fw::Window& window, fw::App& app);

// ---- Tabs, code group, code collapse, code preview ----

// The shown tab of every synced code group, by sync key, for the whole run of the app. It is an
// entity (kept by the app global `CodeGroupSyncCell`), made at the first press of a synced tab;
// every synced group drawn after that depends on it.
struct CodeGroupSync {
  std::map<std::string, std::size_t, std::less<>> index_by_key;
};
struct CodeGroupSyncCell {
  std::optional<fw::Entity<CodeGroupSync>> entity;
};
// The shared entity, made when it is first asked for (by a press).
fw::Entity<CodeGroupSync> code_group_sync(fw::App& app);
struct CodeGroupSelection {
  std::size_t index = 0;
};
// A tab press: the group's own index, then the shared entry of its key (every window redraws).
void select_code_group_tab(const std::optional<std::string>& sync,
                           const fw::Entity<CodeGroupSelection>& selected, std::size_t index,
                           fw::App& app);

fw::AnyElement render_prose_tabs(ProseContext& cx, const ComponentNode& node, fw::Window& window,
                                 fw::App& app);
fw::AnyElement render_prose_code_group(ProseContext& cx, const ComponentNode& node,
                                       fw::Window& window, fw::App& app);
fw::AnyElement render_prose_code_collapse(ProseContext& cx, const ComponentNode& node,
                                          fw::Window& window, fw::App& app);
fw::AnyElement render_prose_code_preview(ProseContext& cx, const ComponentNode& node,
                                         fw::Window& window, fw::App& app);

// ---- Card, callout, field, steps ----

fw::AnyElement prose_card(ProseContext& cx, const ComponentNode& node, fw::Window& window,
                          fw::App& app);
fw::AnyElement render_prose_callout(ProseContext& cx, std::optional<theme::SemanticColor> color,
                                    std::optional<std::string> icon, const ComponentNode& node,
                                    fw::Window& window, fw::App& app);
fw::AnyElement render_prose_field(ProseContext& cx, const ComponentNode& node, fw::Window& window,
                                  fw::App& app);
fw::AnyElement render_prose_steps(ProseContext& cx, const ComponentNode& node, fw::Window& window,
                                  fw::App& app);
fw::AnyElement make_badge(std::string label, fw::Hsla background, fw::Hsla text);
// `head` followed by `tail`, every run, link, code span, component span and spacer of the tail
// moved by the head's length.
RichText join_rich_text(RichText head, const RichText& tail);
// A callout's accessible label: its first paragraph's text without spacers, else "Callout link".
std::string callout_label(const std::vector<Node>& body);

// ---- Prompt ----

struct PromptTarget {
  const char* id;
  const char* label;
  const char* icon;
  const char* prefix;  // scheme, authority, path and query key, up to "="
};
// Cursor, Windsurf, Claude, in that order.
const std::vector<PromptTarget>& prompt_targets();
// `text`'s UTF-8 bytes percent-encoded (letters, digits and -_.!~*'() kept; upper-case hex).
std::string percent_encode_prompt(std::string_view text);
fw::AnyElement render_prose_prompt(ProseContext& cx, const ComponentNode& node,
                                   fw::Window& window, fw::App& app);

// ---- Code tree ----

// A code block's name: its file name, else `index` in decimal; its icon that of the file name,
// else of the language. None for any other node.
struct CodeBlockTitle {
  std::string title;
  std::optional<std::string> icon;
};
std::optional<CodeBlockTitle> code_block_title(const Node& node, std::size_t index);
CodeBlockTitle code_block_title(const CodeBlockNode& code, std::size_t index);

// The open folders and the shown file of one tree.
struct TreeState {
  std::vector<std::string> expanded;
  std::optional<std::string> selected;
};
// A row click: a folder's path leaves `expanded` where it stands or joins it at the end; a file
// becomes the selection. False when nothing changed (the selected file again).
bool click_tree_row(TreeState& state, const std::string& path, bool folder);
// Adds every folder above `path` ("a/b/c" adds "a" and "a/b") not yet in `expanded`.
void expand_ancestors(std::vector<std::string>& expanded, std::string_view path);

fw::AnyElement prose_code_tree(ProseContext& cx, const ComponentNode& node, fw::Window& window,
                               fw::App& app);

}  // namespace vorl::components
