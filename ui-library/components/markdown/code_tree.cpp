// The code tree: the code blocks of a component as a file tree beside the selected file's code.

#include <algorithm>

#include "framework/app/app.h"
#include "framework/element/div.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/icon_names.h"
#include "ui-library/components/layout/breakpoints.h"
#include "ui-library/components/markdown/code_block.h"
#include "ui-library/components/markdown/code_tree_order.h"
#include "ui-library/components/markdown/mdc.h"
#include "ui-library/components/markdown/prose.h"
#include "ui-library/components/markdown/prose_components.h"
#include "ui-library/components/scroll_spring.h"
#include "ui-library/components/syntax/language_icon.h"

namespace vorl::components {
namespace {

using fw::px;
using fw::rems;

// Deeper paths keep their remaining pieces in the last name: rows and sorting recurse per level,
// and a file name comes from the document's text.
constexpr std::size_t kMaxTreeDepth = 64;

// `code` points into the component's child nodes and owns nothing, so a list of these must not
// outlive the node it was built from.
struct CodeTreeFile {
  std::string title;
  const CodeBlockNode* code = nullptr;
};

// Splits at each slash and always returns at least one piece: "src/app/main.ts" gives three, an
// empty title one empty piece. Empty pieces are kept, so joining the result with slashes gives
// back the title.
std::vector<std::string> tree_pieces(std::string_view title) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = title.find('/', start);
    // With 63 pieces taken, the 64th receives the whole rest, slashes included.
    if (slash == std::string_view::npos || pieces.size() + 1 == kMaxTreeDepth) {
      pieces.emplace_back(title.substr(start));
      return pieces;
    }
    pieces.emplace_back(title.substr(start, slash - start));
    start = slash + 1;
  }
}

// Adds the file of these pieces below `siblings`, whose own path is `parent` (empty at the root).
void insert_code_tree_path(std::vector<CodeTreeNode>& siblings_in,
                           const std::vector<std::string>& pieces, std::string parent) {
  // Walks down with a pointer to the current level. A level is not added to again once the pointer
  // has moved below it, so the pointer stays valid.
  std::vector<CodeTreeNode>* siblings = &siblings_in;
  // Read before `parent` changes. For "/a" the first path is empty, and only the test on `i` gives
  // the second piece the path "/a", equal to the file's title.
  const bool at_root = parent.empty();
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const bool folder = i + 1 < pieces.size();
    std::string path = at_root && i == 0 ? pieces[i] : parent + "/" + pieces[i];
    // Name and kind must both match, so a file and a folder of the same name can stand side by
    // side, while a repeated file title adds no second row.
    auto it = std::find_if(siblings->begin(), siblings->end(), [&](const CodeTreeNode& n) {
      return n.name == pieces[i] && n.children.has_value() == folder;
    });
    if (it == siblings->end()) {
      CodeTreeNode node;
      node.name = pieces[i];
      node.path = path;
      // An engaged but empty list is what marks a node as a folder.
      if (folder) node.children.emplace();
      siblings->push_back(std::move(node));
      // The push may have reallocated the vector, so the old iterator cannot be used.
      it = siblings->end() - 1;
    }
    if (!folder) return;
    parent = std::move(path);
    siblings = &*it->children;
  }
}

// What the rows of all levels share during one render. The references are valid for that call
// only, so click handlers take copies of the entity and the path.
struct TreeRows {
  const ProseContext& cx;
  const TreeState& state;
  fw::Entity<TreeState> entity;
  fw::ElementId block_id;
  fw::Cursor cursor;
};

// Appends one element per row and, after an open folder, one indented column with its children.
// Each level fills its own vector, and the depth limit on paths bounds the recursion.
void render_code_tree_items(const std::vector<CodeTreeNode>& siblings, std::size_t depth,
                            const TreeRows& rows, std::vector<fw::AnyElement>& out) {
  const theme::ResolvedTheme& th = rows.cx.theme;
  for (const CodeTreeNode& node : siblings) {
    const bool folder = node.children.has_value();
    // No selection compares unequal to every path, so then no row is marked.
    const bool selected = !folder && rows.state.selected == node.path;
    const bool open = folder && std::find(rows.state.expanded.begin(), rows.state.expanded.end(),
                                          node.path) != rows.state.expanded.end();
    const std::string icon =
        folder ? map_icon_to_set(rows.cx.icon_set, open ? "i-lucide-folder-open" : "i-lucide-folder")
               : code_language_icon(node.name).value_or("i-lucide-file");
    fw::accessibility::Properties props;
    props.role = fw::accessibility::Role::TreeItem;
    props.name = node.name;
    if (folder) {
      props.expanded = open;
    } else {
      props.selected = selected;
    }
    fw::StyleRefinement hover;
    fw::Div row = fw::div()
                      .id(child_id(rows.block_id, "row-" + node.path))
                      .accessibility(std::move(props))
                      .w_full()
                      .flex()
                      .flex_row()
                      .items_center()
                      .gap(rems(0.375f))
                      .py(rems(0.375f))
                      .px_(px(10))
                      .rounded(0.375f * 16)
                      .text_size(rems(0.875f))
                      .line_height({fw::LineHeight::Unit::Rem, 1.25f})
                      .cursor(rows.cursor);
    if (selected) {
      row.text_color(th.text_strong).bg(th.surface_raised);
    } else {
      row.text_color(th.text_body);
      // A selected row leaves `hover` empty, so pointing at it changes nothing.
      hover.text.color = th.text_strong;
      hover.background = prose_tinted(th.surface_raised, 0.5f);
    }
    row.child(fw::AnyElement(Icon(icon).size(16)));
    row.child(fw::AnyElement(fw::div().flex_1().min_w(px(0)).whitespace_nowrap().truncate().child(
        fw::AnyElement(node.name))));
    if (folder) {
      row.child(fw::AnyElement(Icon(map_icon_to_set(rows.cx.icon_set, "i-lucide-chevron-down"))
                                   .size(20)
                                   .rotation(open ? 0.5f : 0)));
    }
    fw::Div wrapper = fw::div();
    // Nested rows sit in a column with a 1 px left border; the negative margin pulls them over
    // that line.
    if (depth > 0) wrapper.pl(rems(0.375f)).ml(px(-1));
    wrapper.child(fw::AnyElement(std::move(row).hover(std::move(hover)).on_click(
        [entity = rows.entity, path = node.path, folder](const fw::ClickEvent&, fw::Window&,
                                                          fw::App& a) {
          entity.update(a, [&](TreeState& s, fw::Context<TreeState>& c) {
            // Redraws only if something changed, so a click on the file already selected costs
            // nothing.
            if (click_tree_row(s, path, folder)) c.notify();
          });
        })));
    out.push_back(fw::AnyElement(std::move(wrapper)));
    // The children of a closed folder are not built at all.
    if (open) {
      std::vector<fw::AnyElement> children;
      render_code_tree_items(*node.children, depth + 1, rows, children);
      out.push_back(fw::AnyElement(fw::div()
                                       .flex()
                                       .flex_col()
                                       .ml(px(18))
                                       .border_l(1)
                                       .border_color(th.line)
                                       .children(std::move(children))));
    }
  }
}

}  // namespace

// A block without a file name is titled by its index, so index 2 gives "2". The icon comes from
// the file name, and from the language if the name is absent or unknown.
CodeBlockTitle code_block_title(const CodeBlockNode& code, std::size_t index) {
  CodeBlockTitle out{code.filename ? *code.filename : std::to_string(index), std::nullopt};
  if (code.filename) out.icon = code_language_icon(*code.filename);
  if (!out.icon && code.language) out.icon = code_language_icon(*code.language);
  return out;
}

// Gives no value for other kinds of node, so a caller can pass mixed children without checking
// them first.
std::optional<CodeBlockTitle> code_block_title(const Node& node, std::size_t index) {
  const auto* code = node.as<CodeBlockNode>();
  if (!code) return std::nullopt;
  return code_block_title(*code, index);
}

// Returns whether the state changed, which the caller uses to decide on a redraw. A click on a
// file selects it and never clears the selection; a click on a folder toggles it and leaves the
// selection alone.
bool click_tree_row(TreeState& state, const std::string& path, bool folder) {
  if (!folder) {
    if (state.selected == path) return false;
    state.selected = path;
    return true;
  }
  auto it = std::find(state.expanded.begin(), state.expanded.end(), path);
  if (it != state.expanded.end()) {
    // Removes this folder alone. Open folders inside it stay in the list and show open again when
    // it is reopened.
    state.expanded.erase(it);
  } else {
    state.expanded.push_back(path);
  }
  return true;
}

// Adds every folder above the path but not the path itself: "src/app/main.ts" adds "src" and
// "src/app", and a name without a slash adds nothing. Folders already listed are not repeated,
// since closing one erases a single entry.
void expand_ancestors(std::vector<std::string>& expanded, std::string_view path) {
  for (std::size_t slash = path.find('/'); slash != std::string_view::npos;
       slash = path.find('/', slash + 1)) {
    std::string folder(path.substr(0, slash));
    if (std::find(expanded.begin(), expanded.end(), folder) == expanded.end()) {
      expanded.push_back(std::move(folder));
    }
  }
}

fw::AnyElement prose_code_tree(ProseContext& cx, const ComponentNode& node, fw::Window& window,
                               fw::App& app) {
  std::vector<CodeTreeFile> files;
  const std::vector<Node>& children = default_slot_children(node.slots);
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (const auto* code = children[i].as<CodeBlockNode>()) {
      // The index counts all children, not just code blocks, so an unnamed block after a paragraph
      // is titled "1".
      files.push_back({code_block_title(*code, i).title, code});
    }
  }
  const fw::ElementId id = child_element_id(cx, "code-tree");

  std::vector<CodeTreeNode> roots;
  for (const CodeTreeFile& file : files) insert_code_tree_path(roots, tree_pieces(file.title), "");
  // Sorted once, after all files are in, so the order of rows does not depend on the order of
  // insertion alone.
  sort_code_tree(roots);

  const auto state = window.with_keyed_state<TreeState>(
      child_id(id, "tree"), app, [&](fw::Context<TreeState>&) {
        TreeState initial;
        initial.selected = find_prop(node.props, "defaultValue");
        // Both spellings of the property are accepted, and the camel-case one wins if both are
        // given.
        if (!initial.selected) initial.selected = find_prop(node.props, "default-value");
        // A property counts as on when it is present with a value other than "false", so an empty
        // value also turns it on.
        auto on = [&](const char* name) {
          auto value = find_prop(node.props, name);
          return value && *value != "false";
        };
        if (on("expandAll") || on("expand-all")) {
          for (const CodeTreeFile& file : files) expand_ancestors(initial.expanded, file.title);
        } else if (initial.selected) {
          // Opens the folders above the default file; otherwise its selected row could be hidden
          // in a closed folder.
          expand_ancestors(initial.expanded, *initial.selected);
        }
        return initial;
      });
  const TreeState& tree = state.read(app);

  std::vector<fw::AnyElement> rows;
  render_code_tree_items(
      roots, 0,
      TreeRows{cx, tree, state, id,
               theme::pointer_cursor_enabled(app) ? fw::Cursor::PointingHand : fw::Cursor::Arrow},
      rows);

  const theme::ResolvedTheme& th = cx.theme;
  // From 1024 up the tree stands beside the code, and below that it stacks on top. The borders,
  // the height and the scrolling further down all depend on this.
  const bool side = reached_breakpoint_width(window) >= 1024;
  const fw::ScrollHandle list_handle = prose_scroll_handle(child_id(id, "list"), window);
  fw::accessibility::Properties tree_props;
  tree_props.role = fw::accessibility::Role::Tree;
  fw::Div files_pane = fw::div()
                           .id("files")
                           .accessibility(std::move(tree_props))
                           .p(rems(0.5f))
                           .border_color(th.line_subtle)
                           .overflow_y_scroll()
                           .track_scroll(list_handle)
                           .child(fw::AnyElement(fw::div().flex().flex_col().children(std::move(rows))));
  if (side) {
    // The border lies on the edge shared with the code: the right one here, the bottom one when
    // stacked.
    files_pane.w(fw::percent(100.0f / 3)).flex_none().border_r(1);
  } else {
    files_pane.border_b(1);
  }

  fw::Div file_pane = fw::div().id("file").flex_1().min_w(px(0));
  if (tree.selected) {
    for (const CodeTreeFile& file : files) {
      // The selection is matched against whole titles. A default value naming a folder or an
      // unknown file leaves the pane empty, and of several files with the same title the first is
      // shown.
      if (file.title != *tree.selected) continue;
      // Shows the file name but switches off the block's own rounding and side borders, since the
      // frame around both panes supplies them.
      file_pane.child(render_prose_code_block(cx, file.code->language, file.code->filename,
                                              file.code->code, CodeBlockOptions{true, false, false},
                                              window, app));
      break;
    }
  }

  // The clipping keeps the square corners of both panes inside the rounded border.
  fw::Div frame = fw::div()
                      .id(id)
                      .flex()
                      .border(1)
                      .border_color(th.line_subtle)
                      .rounded(0.375f * 16)
                      .overflow_hidden();
  if (side) {
    // The fixed height gives both panes something to scroll within.
    frame.flex_row().h(px(450));
  } else {
    frame.flex_col();
  }
  frame.child(fw::AnyElement(attach_spring_scroll(std::move(files_pane), list_handle, 0, window)));
  if (side) {
    // The code scrolls by itself only in the side layout; when stacked, its pane has no fixed
    // height and takes that of its content.
    const fw::ScrollHandle content_handle = prose_scroll_handle(child_id(id, "content"), window);
    frame.child(fw::AnyElement(attach_spring_scroll(
        std::move(file_pane).overflow_y_scroll().track_scroll(content_handle), content_handle, 0,
        window)));
  } else {
    frame.child(fw::AnyElement(std::move(file_pane)));
  }
  return fw::AnyElement(std::move(frame));
}

}  // namespace vorl::components
