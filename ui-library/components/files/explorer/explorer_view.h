#pragma once
// The explorer's rows, keys, actions and context menu: how one row is drawn and reacts to the
// pointer, the keyboard navigation and type-ahead of the tree, the `file_explorer` actions with
// their key bindings, and the drag value carried while rows are dragged. The view itself is
// `FileExplorer::render`. UI thread only.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "framework/element/element.h"
#include "framework/window/input.h"
#include "framework/window/window.h"
#include "ui-library/components/files/explorer/explorer.h"
#include "ui-library/components/files/explorer/explorer_keymap.h"
#include "ui-library/components/menu/items.h"

namespace vorl::components {

// The value carried while explorer rows are dragged.
struct ExplorerDrag {
  // In selection order. Every selected row of a frame carries the same list: a copy each would
  // cost milliseconds a frame with a thousand selected.
  std::shared_ptr<const std::vector<std::filesystem::path>> paths;
  fw::EntityId source;  // the explorer the drag started in
};

// The label under the pointer while rows are dragged: the row's name for one path, else
// "{} items".
std::string explorer_drag_label(const std::vector<std::filesystem::path>& paths,
                                std::string_view row_name);

// Row measures of the five sizes, px.
struct ExplorerRowMetrics {
  float text = 14, line_height = 20, row_height = 32, icon = 20, gap = 6, trailing = 10,
        first_inset = 10, indent = 26;
};
ExplorerRowMetrics explorer_row_metrics(int size);
// Where a row's content starts: the first-level inset plus one indent step per level below 1.
float explorer_leading_inset(int size, int depth);

// What every row of one render pass shares.
struct ExplorerRenderContext {
  fw::EntityId explorer;
  ExplorerRowMetrics metrics;
  int size = 2;
  fw::Hsla color;
  fw::Hsla ring;
  bool plain_icons = false;
  bool focus_ring = false;
  std::optional<std::size_t> cursor_row;
  std::set<std::string> cut;  // by `explorer_path_key`
  // The selection by `explorer_path_key`, once a frame: asking each row about every selected path
  // cost milliseconds a frame with a thousand selected.
  std::set<std::string, std::less<>> selected;
  std::shared_ptr<const std::vector<std::filesystem::path>> selection;  // a writable one's drags
  std::optional<std::string> edit_message;
  bool read_only = true;
};

ExplorerRenderContext explorer_render_context(const FileExplorer& e, ExplorerCx& cx,
                                              fw::Window& window);
std::optional<fw::AnyElement> render_explorer_row(FileExplorer& e, ExplorerCx& cx,
                                                  const ExplorerRenderContext& context,
                                                  std::size_t index, fw::Window& window);

// The tree's keyboard navigation and type-ahead (bubble phase, on the view's root).
void on_explorer_key_down(FileExplorer& e, ExplorerCx& cx, const fw::KeyDownEvent& event,
                          fw::Window& window);
// The row above `start` whose depth is smaller than `depth`.
std::optional<std::size_t> find_parent_row(const std::vector<ExplorerRow>& rows, std::size_t start,
                                           int depth);

// ---- Actions ----

// What each `file_explorer` action does in an explorer (the context menu calls these too); an
// action that does not apply does nothing.
enum class ExplorerCommand : std::uint8_t {
  NewFile,
  NewFolder,
  Rename,
  Delete,
  DeletePermanently,
  Cut,
  Copy,
  Paste,
  Duplicate,
  Undo,
  Redo,
  CopyPath,
  SelectAll,
  Refresh,
  CollapseAll,
};
void run_explorer_command(FileExplorer& e, ExplorerCx& cx, ExplorerCommand command,
                          fw::Window& window);

// What a context-menu item does, inside an update of the explorer.
using ExplorerMenuHandler = std::function<void(FileExplorer&, fw::Window&, ExplorerCx&)>;
// A context-menu item that runs `handler` in the explorer, when it is still there.
MenuItem explorer_menu_item(const fw::WeakEntity<FileExplorer>& explorer, std::string label,
                            std::string icon, std::vector<std::string> keys,
                            ExplorerMenuHandler handler);
// The context menu's groups: only "Copy Path" in a read-only explorer.
std::vector<MenuGroup> explorer_menu_groups(const FileExplorer& e,
                                            const fw::WeakEntity<FileExplorer>& weak);

}  // namespace vorl::components
