/*
 * Draws a file tree as a virtual list of rows and turns mouse, keyboard, drag and menu input into
 * operations on the shared FileExplorer state. Each render first rebuilds the rows, then attaches
 * the key, action and drop handlers to the tree, applies a pending scroll request, and hands the
 * list a callback that builds a row by its index. Handlers hold a weak handle plus an index, path
 * or command, and go back to the explorer through with_explorer when they fire. Key bindings, the
 * context menu and the tree's actions meet in run_explorer_command, so a command acts the same
 * from either source. Rows can change between drawing and input, which is why the row handlers
 * test the index again before using it.
 */
#include "ui-library/components/files/explorer/explorer_view.h"

#include <fmt/format.h>

#include <array>
#include <utility>

#include "base/text/case_mapping.h"
#include "framework/accessibility/accessibility.h"
#include "framework/window/drag.h"
#include "framework/window/keymap.h"
#include "ui-library/components/files/explorer/file_icons.h"
#include "ui-library/components/files/fs/paths.h"
#include "ui-library/components/icon.h"
#include "ui-library/components/input/input.h"
#include "ui-library/components/layout/scroll_area.h"
#include "ui-library/components/menu/root.h"
#include "ui-library/components/scroll_spring.h"
#include "ui-library/components/virtual_list.h"
#include "ui-library/theme/design.h"

namespace vorl::components {

using std::filesystem::path;
using Paths = std::vector<path>;

namespace {

constexpr std::string_view kExplorerKeyContext = "FileExplorer";

// Runs a builder step that only exists on an rvalue and puts the result back, without assigning
// a chained call to the builder itself.
template <class F>
void rebuild_div(fw::Div& div, F&& step) {
  // The result lands in a separate object first. Even if the step hands back a reference to its
  // own argument, the assignment below is then not a move of the builder onto itself.
  fw::Div next = std::forward<F>(step)(std::move(div));
  div = std::move(next);
}

// The explorer is reached through a weak handle, so stored callbacks need no owning one. The
// result of the update is dropped on purpose: a caller that needs a value must write it to a
// captured variable, as the list's build callback does with its element.
template <class F>
void with_explorer(const fw::WeakEntity<FileExplorer>& weak, fw::App& app, F&& f) {
  static_cast<void>(weak.update(app, [&](FileExplorer& e, ExplorerCx& cx) { f(e, cx); }));
}

fw::LineHeight px_line(float px) { return {fw::LineHeight::Unit::Px, px}; }

struct ActionName {
  std::string_view name;
  ExplorerCommand command;
};

// Each name must match the text used in register_file_explorer_keymap exactly, since a binding and
// its handler are joined only by this string. The array size is fixed, so a new command means
// changing the 15 as well. CollapseAll is listed here but has no key of its own in that keymap.
constexpr std::array<ActionName, 15> kExplorerActions{{
    {"file_explorer::NewFile", ExplorerCommand::NewFile},
    {"file_explorer::NewFolder", ExplorerCommand::NewFolder},
    {"file_explorer::Rename", ExplorerCommand::Rename},
    {"file_explorer::Delete", ExplorerCommand::Delete},
    {"file_explorer::DeletePermanently", ExplorerCommand::DeletePermanently},
    {"file_explorer::Cut", ExplorerCommand::Cut},
    {"file_explorer::Copy", ExplorerCommand::Copy},
    {"file_explorer::Paste", ExplorerCommand::Paste},
    {"file_explorer::Duplicate", ExplorerCommand::Duplicate},
    {"file_explorer::Undo", ExplorerCommand::Undo},
    {"file_explorer::Redo", ExplorerCommand::Redo},
    {"file_explorer::CopyPath", ExplorerCommand::CopyPath},
    {"file_explorer::SelectAll", ExplorerCommand::SelectAll},
    {"file_explorer::Refresh", ExplorerCommand::Refresh},
    {"file_explorer::CollapseAll", ExplorerCommand::CollapseAll},
}};

// A role without a colour in this theme falls back to the strong text colour, so callers get a
// usable value in each case.
fw::Hsla explorer_role_color(const theme::ResolvedTheme& theme, theme::ColorRole role) {
  return theme::role_color(theme, role).value_or(theme.text_strong);
}

// The folder a drop on this row lands in.
path row_drop_folder(const FileExplorer& e, const ExplorerRow& row) {
  if (row.kind == EntryKind::Dir) return row_path(row);
  if (row.plain_path) {
    // The folder's key and one name: the folder is what comes before the name, unparsed.
    const std::string& text = row_path(row).native();
    // The lower bound of 1 keeps the slash for entries directly under the filesystem root: for
    // "/a" rfind gives 0 and the result is "/", not an empty path. For "/a/b" it gives 2 and the
    // result is "/a".
    return path(text.substr(0, std::max<std::size_t>(text.rfind('/'), 1)));
  }
  // Paths not marked plain go through the general parent lookup, and the explorer's root stands in
  // when there is no parent.
  return parent_folder(row_path(row)).value_or(e.root);
}

Paths to_paths(const fw::ExternalPaths& external) {
  Paths out;
  out.reserve(external.paths.size());
  for (const auto& p : external.paths) out.emplace_back(p);
  return out;
}

void drop_dragged_entries(FileExplorer& e, ExplorerCx& cx, const ExplorerDrag& drag,
                          const path& target, fw::Window& window) {
  // A drag carries the id of the explorer it began in. A drop from a different explorer is ignored
  // here, even though the payload type matches.
  if (drag.source != cx.entity_id()) return;
  // The Alt state is read at the moment of the drop, not when the drag began, so the user can
  // still press or release the key on the way.
  if (drag.paths) drop_paths(e, cx, *drag.paths, target, window.modifiers().alt);
}

void drop_external_paths(FileExplorer& e, ExplorerCx& cx, const fw::ExternalPaths& external,
                         const path& target) {
  // Files from outside pass a fixed true where a drag within the explorer passes the Alt state, so
  // modifiers make no difference for them.
  drop_paths(e, cx, to_paths(external), target, true);
}

// What is shown under the pointer while rows are dragged.
struct ExplorerDragPreview {
  std::string label;
};

// The label is worked out when the row is built, not when the drag starts, and the preview keeps
// it as its own string.
ExplorerDragPreview make_drag_preview(const Paths& paths, std::string_view row_name) {
  return {explorer_drag_label(paths, row_name)};
}

fw::AnyElement render_drag_preview(const ExplorerDragPreview& preview, fw::App& app) {
  const auto& theme = theme::current_resolved_theme(app);
  return fw::AnyElement(fw::div()
                            .py(fw::rems(0.25f))
                            .px_(fw::rems(0.5f))
                            .border(1)
                            .border_color(theme.line)
                            .rounded(theme.radius_px)
                            .bg(theme.surface)
                            .text_size(fw::rems(0.875f))
                            .line_height({fw::LineHeight::Unit::Rem, 1.25f})
                            .text_color(theme.text_body)
                            .child(fw::AnyElement(preview.label)));
}

void on_row_click(FileExplorer& e, ExplorerCx& cx, std::size_t index, const fw::ClickEvent& event,
                  fw::Window& window) {
  // The index was captured when the row was drawn, and the list may have become shorter since.
  if (index >= e.rows.size()) return;
  e.focus_handle.focus(window);
  // A copy, because the calls below work on the explorer that owns the rows. The expansion test at
  // the end must use the state the user clicked on, whatever select_only does to the row list.
  const auto row = e.rows[index];
  // Tested before the modifiers, so a double click on a file opens it even with Ctrl or Shift
  // held, and leaves the selection alone. Folders are left out: a second click on one goes on to
  // the toggle at the end like the first.
  if (!event.from_keyboard && event.click_count >= 2 && row.kind != EntryKind::Dir) {
    cx.emit(FileExplorerEvent(ExplorerActivated{row_path(row)}));
    return;
  }
  // Ctrl and Shift clicks return early, so they change the selection without opening or closing a
  // folder. When multiple is off, both fall through and act as plain clicks.
  if (!event.from_keyboard && event.modifiers.control && e.multiple) {
    toggle_selected(e, cx, row_path(row));
    return;
  }
  if (!event.from_keyboard && event.modifiers.shift && e.multiple) {
    select_range(e, cx, index);
    return;
  }
  select_only(e, cx, row_path(row));
  // A click that came from the keyboard is handed to activate_row whatever the entry is. A mouse
  // click only toggles folders, and on a file it stops at selecting.
  if (event.from_keyboard) {
    activate_row(e, cx, index);
  } else if (row.kind == EntryKind::Dir) {
    set_expanded(e, cx, row_path(row), !row.expanded);
  }
}

void on_row_right_mouse_down(FileExplorer& e, ExplorerCx& cx, std::size_t index,
                             fw::Window& window) {
  if (index >= e.rows.size()) return;
  e.focus_handle.focus(window);
  const auto p = row_path(e.rows[index]);
  // A right click inside the selection keeps it whole and only moves the cursor, so the context
  // menu acts on all selected entries. Outside the selection, the clicked row becomes the only
  // selected one first.
  if (is_selected(e, p)) {
    e.cursor = p;
    cx.notify();
  } else {
    select_only(e, cx, p);
  }
}

// Attached as a capturing handler around the input, so Enter and Escape are dealt with before the
// field sees them. All other keys pass through untouched and keep editing the text.
void on_edit_key_down(FileExplorer& e, ExplorerCx& cx, const fw::KeyDownEvent& event,
                      fw::Window& window) {
  const auto& key = event.keystroke.key;
  if (key == "enter") {
    window.stop_propagation();
    // While the name has an error, Enter is swallowed but nothing is committed: the edit stays
    // open and its message stays on screen.
    if (!edit_error(e, cx.app())) commit_edit(e, cx, window);
  } else if (key == "escape") {
    window.stop_propagation();
    cancel_edit(e, cx, window);
  }
}

bool has_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 32 || c == 127) return true;
    // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
    if (c == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

// The code points of a UTF-8 text (invalid bytes as U+FFFD), for the repeated-letter test.
bool all_same_character(std::string_view text, std::string& first) {
  std::size_t len = 1;
  if (!text.empty()) {
    const auto c = static_cast<unsigned char>(text[0]);
    len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  }
  len = std::min(len, text.size());
  first = std::string(text.substr(0, len));
  if (first.empty()) return false;
  for (std::size_t i = 0; i < text.size(); i += len) {
    if (text.substr(i, len) != first) return false;
  }
  return true;
}

// Whether the row's shown name, lower-cased, starts with `term` (lower-cased). A leading run of
// plain ASCII is compared in place, which settles almost every row without lower-casing it:
// there the full mapping is the ASCII one.
bool shown_name_starts_with(const ExplorerRow& row, std::string_view term, std::string& folded) {
  // Reads the name through row.entry, so this must only be called for rows of kind Entry.
  // type_ahead_key skips the others beforehand.
  const std::string& name = row.entry->name;
  std::size_t i = 0;
  for (; i < term.size() && i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    // Stops comparing in place at the first byte that is not printable ASCII. Control characters
    // count too, because the shown name may then differ from the stored one.
    if (c >= 0x80 || c < 32 || c == 127) break;
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : static_cast<char>(c);
    if (lower != term[i]) return false;
  }
  // The whole term matched in place: for "Makefile" and the term "ma", i reaches 2 and nothing is
  // lower-cased into the buffer. If the name ran out first, as "a" does for "ab", it is too short
  // to match.
  if (i == term.size()) return true;
  if (i == name.size()) return false;
  // Only U+0130 and the Kelvin sign (E2 84 AA) lower-case to ASCII: any other character beyond
  // ASCII cannot match an ASCII letter of the term.
  const auto lead = static_cast<unsigned char>(name[i]);
  const auto wanted = static_cast<unsigned char>(term[i]);
  // With the name "Über" and the term "u", the lead byte is C3 and the wanted byte is ASCII, so
  // the answer is no without folding. With the term "ü" the wanted byte is C3 too, and the name
  // goes on to the full mapping.
  if (lead >= 0x80 && wanted < 0x80 && !name.substr(i).starts_with("\xC4\xB0") &&
      !name.substr(i).starts_with("\xE2\x84\xAA")) {
    return false;
  }
  folded.clear();
  // Starts again from the beginning of the name instead of from i, because the text from row_name
  // need not line up byte for byte with the stored name.
  velpra::text::append_lowercase(has_control_character(name) ? row_name(row) : name, folded);
  return folded.starts_with(term);
}

void type_ahead_key(FileExplorer& e, ExplorerCx& cx, const fw::KeyDownEvent& event,
                    fw::Window& window) {
  const auto& stroke = event.keystroke;
  // Keys that produce no text, and those held with Ctrl, Alt or the platform key, are left
  // unhandled so that others can still use them. Shift is not in the list below, since it is part
  // of typing capitals.
  if (!stroke.key_char || stroke.key_char->empty()) return;
  if (stroke.modifiers.control || stroke.modifiers.alt || stroke.modifiers.platform) return;
  const std::string& typed = *stroke.key_char;
  if (has_control_character(typed)) return;
  // A space cannot begin a search, and here it is not even consumed. Once letters have been typed
  // it counts as text, so a name such as "my file" can be reached.
  if (typed == " " && e.type_ahead.empty()) return;
  window.stop_propagation();
  const auto now = cx.app().now();
  // The pause is measured from the last accepted key, not from the first, so a long word can be
  // typed as long as no gap exceeds one second.
  if (!e.type_ahead_at || now - *e.type_ahead_at > std::chrono::seconds(1)) e.type_ahead.clear();
  e.type_ahead_at = now;
  e.type_ahead += velpra::text::lowercase(typed);

  std::string single;
  const bool repeated = all_same_character(e.type_ahead, single);
  // Repeating a letter steps through the names that begin with it: "r" and "rr" both search for
  // "r". As soon as another letter follows, as in "aar", the whole text is the prefix again.
  const std::string term = repeated ? single : e.type_ahead;
  const auto cursor = cursor_row(e);
  // A repeated letter starts one row past the cursor, so each press moves on. A longer term starts
  // at the cursor itself: after "r" has landed on "readme", typing "e" searches for "re" and stays
  // on that row.
  std::size_t start = cursor ? *cursor + (repeated ? 1 : 0) : 0;
  const std::size_t n = e.rows.size();
  std::string folded;  // one buffer for every name lower-cased on the way
  // Brings cursor + 1 on the last row back to row 0, and keeps an empty list away from the modulo
  // by zero.
  start = n == 0 ? 0 : start % n;
  const auto want = static_cast<unsigned char>(term.front());
  // From the start to the end, then from the top round to the start.
  for (const auto& [from, to] : {std::pair{start, n}, std::pair{std::size_t{0}, start}}) {
    for (std::size_t i = from; i < to; ++i) {
      const auto& row = e.rows[i];
      if (row.row_kind != ExplorerRowKind::Entry) continue;
      // A cheap filter on the row's stored lead, tried before any name is read. A lead of 0 rules
      // nothing out and leaves the decision to the full comparison.
      if (row.lead != 0 && (row.lead == kLeadBeyondAscii ? want < 0x80 : row.lead != want)) {
        continue;
      }
      if (shown_name_starts_with(row, term, folded)) {
        select_row(e, cx, i, false);
        return;
      }
    }
  }
}

}  // namespace

std::string explorer_drag_label(const Paths& paths, std::string_view row_name) {
  // The row's name is used only for a single path. Any other count gives a number, such as "3
  // items".
  if (paths.size() == 1) return std::string(row_name);
  return fmt::format("{} items", paths.size());
}

ExplorerRowMetrics explorer_row_metrics(int size) {
  static constexpr std::array<ExplorerRowMetrics, 5> kMetrics{{
      {12, 16, 24, 16, 4, 8, 8, 22},
      {12, 16, 28, 16, 6, 10, 10, 24},
      {14, 20, 32, 20, 6, 10, 10, 26},
      {14, 20, 36, 20, 8, 12, 12, 28},
      {16, 24, 40, 24, 8, 12, 12, 30},
  }};
  // Sizes outside 0 to 4 use the nearest end of the table, so -1 gives the first entry and 9 the
  // last.
  return kMetrics[static_cast<std::size_t>(std::clamp(size, 0, 4))];
}

// Both tables are in units of 4 pixels. For size 2, depth 1 gives 2.5 * 4 = 10, and depth 3 gives
// (2.5 + 2 * 6.5) * 4 = 62. Depths of 1 and below share the base inset, so the step count cannot
// go negative.
float explorer_leading_inset(int size, int depth) {
  static constexpr std::array<float, 5> kBase{2, 2.5f, 2.5f, 3, 3};
  static constexpr std::array<float, 5> kStep{5.5f, 6, 6.5f, 7, 7.5f};
  const auto s = static_cast<std::size_t>(std::clamp(size, 0, 4));
  if (depth <= 1) return kBase[s] * 4;
  return (kBase[s] + static_cast<float>(depth - 1) * kStep[s]) * 4;
}

// Walks up from the row before start and returns the first one that is shallower. In a flattened
// tree the nearest shallower row above an entry is its parent. Start itself is never returned, and
// a start beyond the end is cut to the row count.
std::optional<std::size_t> find_parent_row(const std::vector<ExplorerRow>& rows, std::size_t start,
                                           int depth) {
  for (std::size_t i = std::min(start, rows.size()); i-- > 0;) {
    if (rows[i].depth < depth) return i;
  }
  return std::nullopt;
}

// Gathers what is the same for all rows of a frame, so the selection and the clipboard are turned
// into keyed sets once and not for each row. It is a snapshot: later changes to the explorer show
// only in a context built after them.
ExplorerRenderContext explorer_render_context(const FileExplorer& e, ExplorerCx& cx,
                                              fw::Window& window) {
  const auto& theme = theme::current_resolved_theme(cx.app());
  ExplorerRenderContext context;
  context.explorer = cx.entity_id();
  context.size = e.size;
  context.metrics = explorer_row_metrics(e.size);
  context.color = explorer_role_color(theme, e.color);
  const fw::Hsla ring_base = e.color == theme::ColorRole::Neutral ? theme.line_strong : context.color;
  context.ring = fw::with_alpha(ring_base, ring_base.a * 0.25f);
  // The explorer's own setting wins over the application-wide flag. With neither present, the
  // context keeps its default.
  if (e.plain_icons) {
    context.plain_icons = *e.plain_icons;
  } else if (const auto* flag = cx.app().try_global<PlainFileIcons>()) {
    context.plain_icons = flag->value;
  }
  // The ring shows only when the last input was a key, so clicking a row gives the tree focus
  // without drawing it.
  context.focus_ring =
      e.focus_handle.is_focused(window) && window.last_input_kind() == fw::InputKind::Keyboard;
  context.cursor_row = cursor_row(e);
  // Only a cut fills this set. Copied entries are not dimmed.
  if (e.clipboard && e.clipboard->cut) {
    for (const auto& p : e.clipboard->paths) context.cut.insert(explorer_path_key(p));
  }
  for (const auto& p : e.selection) context.selected.insert(explorer_path_key(p));
  // One shared list serves all selected rows as their drag payload, so a large selection is not
  // copied for each row. A read-only explorer starts no drags and leaves it unset.
  if (!e.read_only && !e.selection.empty()) {
    context.selection = std::make_shared<const Paths>(e.selection);
  }
  context.edit_message = edit_error(e, cx.app());
  context.read_only = e.read_only;
  return context;
}

std::optional<fw::AnyElement> render_explorer_row(FileExplorer& e, ExplorerCx& cx,
                                                  const ExplorerRenderContext& context,
                                                  std::size_t index, fw::Window& window) {
  if (index >= e.rows.size()) return std::nullopt;
  fw::App& app = cx.app();
  const auto& theme = theme::current_resolved_theme(app);
  // Copied, so the row's data does not depend on e.rows while the element is put together.
  const ExplorerRow row = e.rows[index];
  const std::string row_text = row_name(row);
  const auto& m = context.metrics;
  const bool entry = row.row_kind == ExplorerRowKind::Entry;
  // A plain path is looked up by its native text directly, which saves making a key string for
  // each drawn row. Other paths are turned into a key first, in the same form that
  // explorer_render_context put into the set.
  const bool selected =
      entry && !context.selected.empty() &&
      (row.plain_path ? context.selected.contains(std::string_view(row_path(row).native()))
                      : context.selected.contains(explorer_path_key(row_path(row))));
  bool edit_here = false;
  if (e.edit) {
    const auto* rename = std::get_if<RenameEdit>(&e.edit->mode);
    // A row that is not an entry is the placeholder for something being created, so it takes the
    // field during any edit. An entry takes it only when it is the one being renamed.
    edit_here = !entry || (rename && same_path(rename->path, row_path(row)));
  }
  const fw::Hsla text_color = selected ? context.color : theme.text_muted;
  const auto weak = cx.weak_entity();
  const std::string group = fmt::format("file-explorer-row-{}", index);
  const fw::ElementId row_id = fw::format_element_id("file-explorer-row", std::int64_t(index));

  fw::Div div = fw::div()
                    .id(row_id)
                    .flex()
                    .items_center()
                    .w_full()
                    .h(fw::px(m.row_height))
                    .text_size(fw::px(m.text))
                    .line_height(px_line(m.line_height))
                    .padding_start(fw::px(explorer_leading_inset(context.size, row.depth)))
                    .padding_end(fw::px(m.trailing))
                    .gap(fw::px(m.gap))
                    .rounded(6)
                    .text_color(text_color)
                    .cursor(theme.arrow_cursor ? fw::Cursor::Arrow : fw::Cursor::PointingHand);
  rebuild_div(div, [&](fw::Div d) { return std::move(d).group(group); });
  if (selected) {
    div.bg(theme.surface_raised);
  } else {
    fw::StyleRefinement hover;
    hover.background = fw::Fill(fw::with_alpha(theme.surface_raised, theme.surface_raised.a * 0.5f));
    hover.text.color = theme.text_strong;
    rebuild_div(div, [&](fw::Div d) { return std::move(d).hover(std::move(hover)); });
  }
  // An absent cursor row compares unequal to any index, so no row gets the ring then.
  if (context.focus_ring && context.cursor_row == index) {
    div.shadow({fw::BoxShadow{{0, 0}, 0, 2, context.ring, false}});
  }

  // The icon is drawn as it is: a multicolour file-type icon ignores the colour.
  div.child(Icon(std::string(file_icon_for_name(context.plain_icons, row_text, row.kind,
                                                row.expanded)))
                .size(m.icon)
                .color(text_color)
                .render(window, app));

  if (edit_here) {
    const bool invalid = context.edit_message.has_value();
    auto field =
        new_input(fw::format_element_id("file-explorer-edit", std::int64_t(index)), e.edit->input)
            .with_placeholder(row.row_kind == ExplorerRowKind::PendingFolder ? "Folder name"
                                                                             : "File name")
            .with_color(invalid ? theme::ColorRole::Error : e.color)
            .with_highlight(invalid);
    field.full_width = true;
    // The zero minimum width lets the flex item shrink below its content, so a long name cannot
    // push the row wider than the list.
    fw::Div wrapper = fw::div().flex_grow().min_w(fw::px(0));
    rebuild_div(wrapper, [&](fw::Div d) {
      return std::move(d).capture_key_down(
          [weak](const fw::KeyDownEvent& ev, fw::Window& w, fw::App& a) {
            with_explorer(weak, a, [&](FileExplorer& self, ExplorerCx& scx) {
              on_edit_key_down(self, scx, ev, w);
            });
          });
    });
    wrapper.child(std::move(field).render(window, app));
    div.child(fw::AnyElement(std::move(wrapper)));
  } else {
    fw::Div name = fw::div()
                       .id(fw::child_id(row_id, "name"))
                       .min_w(fw::px(0))
                       .overflow_hidden()
                       .truncate();
    if (!context.cut.empty() && context.cut.contains(explorer_path_key(row_path(row)))) {
      name.opacity(0.6f);
    }
    name.child(fw::AnyElement(row_text));
    div.child(fw::AnyElement(std::move(name)));
  }

  if (entry && row.kind == EntryKind::Dir) {
    fw::Div chevron = fw::div().id(fw::child_id(row_id, "chevron")).margin_start(fw::auto_length());
    // While the folder's listing is being loaded, the loader icon takes the place of the chevron.
    if (row.loading) {
      chevron.child(Icon("i-lucide-loader-circle").size(m.icon).color(theme.text_faint).render(
          window, app));
    } else {
      chevron.child(Icon("i-lucide-chevron-down")
                        .size(m.icon)
                        .rotation(row.expanded ? 0.5f : 0.0f)
                        .color(text_color)
                        .render(window, app));
    }
    div.child(fw::AnyElement(std::move(chevron)));
  }

  fw::accessibility::Properties a11y;
  a11y.role = fw::accessibility::Role::TreeItem;
  a11y.name = row_text;
  a11y.level = row.depth;
  // Row indices start at 0 and accessibility positions at 1, so the first of five siblings is
  // announced as 1 of 5.
  a11y.position_in_set = static_cast<int>(row.index) + 1;
  a11y.set_size = static_cast<int>(row.count);
  a11y.selected = selected;
  if (entry && row.kind == EntryKind::Dir) a11y.expanded = row.expanded;
  a11y.current = context.cursor_row == index;
  rebuild_div(div, [&](fw::Div d) { return std::move(d).accessibility(std::move(a11y)); });

  // Placeholder rows get no click, menu, drag or drop handlers, because there is no entry behind
  // them to act on.
  if (entry) {
    rebuild_div(div, [&](fw::Div d) {
      return std::move(d)
          .on_click([weak, index](const fw::ClickEvent& ev, fw::Window& w, fw::App& a) {
            with_explorer(weak, a, [&](FileExplorer& self, ExplorerCx& scx) {
              on_row_click(self, scx, index, ev, w);
            });
          })
          .on_mouse_down(fw::MouseButton::Right,
                         [weak, index](const fw::MouseDownEvent&, fw::Window& w, fw::App& a) {
                           with_explorer(weak, a, [&](FileExplorer& self, ExplorerCx& scx) {
                             on_row_right_mouse_down(self, scx, index, w);
                           });
                         });
    });
    if (!context.read_only) {
      // Dragging a selected row takes the whole selection along. Dragging an unselected one takes
      // only that row and leaves the selection as it is.
      ExplorerDrag drag{selected && context.selection
                            ? context.selection
                            : std::make_shared<const Paths>(Paths{row_path(row)}),
                        context.explorer};
      // Must come before the drag is moved into the builder below, since it reads the paths
      // through it.
      ExplorerDragPreview preview = make_drag_preview(*drag.paths, row_text);
      rebuild_div(div, [&](fw::Div d) {
        return std::move(d).on_drag<ExplorerDrag>(
            std::move(drag),
            [preview = std::move(preview)](const ExplorerDrag&, fw::Window&, fw::App& a) {
              return render_drag_preview(preview, a);
            });
      });
    }
  }
  // A read-only explorer takes no drops, so its rows leave them to what they are drawn in.
  if (entry && !context.read_only) {
    // Only folders light up under a drag. A file row also accepts the drop, but passes it to the
    // folder that contains it, so the row itself is not marked as the target.
    if (row.kind == EntryKind::Dir) {
      fw::StyleRefinement over;
      over.background = fw::Fill(theme.surface_raised);
      fw::StyleRefinement over_files = over;
      rebuild_div(div, [&](fw::Div d) {
        return std::move(d)
            .drag_over<ExplorerDrag>(std::move(over))
            .drag_over<fw::ExternalPaths>(std::move(over_files));
      });
    }
    // Worked out now and copied into both handlers, so the drop goes to the folder this row stood
    // for when it was drawn, even if the rows have moved since.
    const path target = row_drop_folder(e, row);
    rebuild_div(div, [&](fw::Div d) {
      return std::move(d)
          .on_drop<ExplorerDrag>([weak, target](const ExplorerDrag& drag, fw::Window& w,
                                                fw::App& a) {
            with_explorer(weak, a, [&](FileExplorer& self, ExplorerCx& scx) {
              drop_dragged_entries(self, scx, drag, target, w);
            });
          })
          .on_drop<fw::ExternalPaths>([weak, target](const fw::ExternalPaths& external,
                                                     fw::Window&, fw::App& a) {
            with_explorer(weak, a, [&](FileExplorer& self, ExplorerCx& scx) {
              drop_external_paths(self, scx, external, target);
            });
          });
    });
  }
  return fw::AnyElement(std::move(div));
}

void on_explorer_key_down(FileExplorer& e, ExplorerCx& cx, const fw::KeyDownEvent& event,
                          fw::Window& window) {
  // During an edit the keys belong to the name field. The empty test also protects the size() - 1
  // below, which would wrap around for an unsigned zero.
  if (e.edit || e.rows.empty()) return;
  const auto& stroke = event.keystroke;
  const auto& key = stroke.key;
  const auto found = cursor_row(e);
  // Without a cursor, n is 0 and found tells that apart from a cursor on row 0: Down then goes to
  // row 0 and not to row 1.
  const std::size_t n = found.value_or(0);
  const std::size_t last = e.rows.size() - 1;
  std::optional<std::size_t> target;
  bool handled = true;
  if (key == "up") {
    target = !found || n == 0 ? 0 : n - 1;
  } else if (key == "down") {
    target = !found ? 0 : std::min(last, n + 1);
  } else if (key == "home") {
    target = 0;
  } else if (key == "end") {
    target = last;
  } else if (key == "pageup") {
    // Compared before subtracting because the index is unsigned: from row 7 it goes to 0, from row
    // 25 to 15.
    target = n < 10 ? 0 : n - 10;
  } else if (key == "pagedown") {
    target = std::min(last, n + 10);
  } else if (key == "left") {
    const auto& row = e.rows[std::min(n, last)];
    // Left closes an open folder first. On a closed folder or a file it moves to the parent
    // instead, so repeated presses climb the tree. Without a parent there is no target and the
    // cursor stays.
    if (row.kind == EntryKind::Dir && row.expanded && row.row_kind == ExplorerRowKind::Entry) {
      set_expanded(e, cx, row_path(row), false);
    } else {
      target = find_parent_row(e.rows, std::min(n, last), row.depth);
    }
  } else if (key == "right") {
    const auto& row = e.rows[std::min(n, last)];
    if (row.kind == EntryKind::Dir && row.row_kind == ExplorerRowKind::Entry) {
      if (!row.expanded) {
        // Right opens a closed folder and leaves the cursor on it. The next press steps to the
        // first child, but only if the following row is deeper, so an empty folder does not send
        // the cursor to its sibling.
        set_expanded(e, cx, row_path(row), true);
      } else if (n + 1 <= last && e.rows[n + 1].depth > row.depth) {
        target = n + 1;
      }
    }
  } else if (key == "enter") {
    activate_row(e, cx, n);
  } else if (key == "space" && stroke.modifiers.control && e.multiple) {
    toggle_selected(e, cx, row_path(e.rows[std::min(n, last)]));
  } else if (key == "escape" && e.clipboard) {
    e.clipboard.reset();
    cx.notify();
  } else {
    handled = false;
  }
  // Type-ahead stops propagation itself, and only for keys it accepts. Anything else travels on
  // from here.
  if (!handled) {
    type_ahead_key(e, cx, event, window);
    return;
  }
  // Reached for every navigation key, even one that found no target, so Left on a top-level row
  // does not act on something outside the tree.
  window.stop_propagation();
  if (target) select_row(e, cx, *target, stroke.modifiers.shift);
}

// ---- Actions ----

void register_file_explorer_keymap(fw::App& app) {
  // Limited to the explorer's key context, which render sets on the tree, so Delete or F2
  // elsewhere in the application does not reach these actions. Two commands have a second key:
  // Delete and Redo.
  static const std::array<fw::KeyBindingText, 16> kBindings{{
      {"alt-n", "file_explorer::NewFile", std::string(kExplorerKeyContext)},
      {"alt-shift-n", "file_explorer::NewFolder", std::string(kExplorerKeyContext)},
      {"f2", "file_explorer::Rename", std::string(kExplorerKeyContext)},
      {"delete", "file_explorer::Delete", std::string(kExplorerKeyContext)},
      {"secondary-backspace", "file_explorer::Delete", std::string(kExplorerKeyContext)},
      {"shift-delete", "file_explorer::DeletePermanently", std::string(kExplorerKeyContext)},
      {"secondary-x", "file_explorer::Cut", std::string(kExplorerKeyContext)},
      {"secondary-c", "file_explorer::Copy", std::string(kExplorerKeyContext)},
      {"secondary-v", "file_explorer::Paste", std::string(kExplorerKeyContext)},
      {"secondary-d", "file_explorer::Duplicate", std::string(kExplorerKeyContext)},
      {"secondary-z", "file_explorer::Undo", std::string(kExplorerKeyContext)},
      {"secondary-shift-z", "file_explorer::Redo", std::string(kExplorerKeyContext)},
      {"secondary-y", "file_explorer::Redo", std::string(kExplorerKeyContext)},
      {"secondary-alt-c", "file_explorer::CopyPath", std::string(kExplorerKeyContext)},
      {"secondary-a", "file_explorer::SelectAll", std::string(kExplorerKeyContext)},
      {"f5", "file_explorer::Refresh", std::string(kExplorerKeyContext)},
  }};
  fw::bind_keys(app, kBindings);
}

// Actions are registered whatever the explorer's state, so a command can arrive by key even when
// its menu entry is disabled or absent. The tests here must therefore not rely on the menu having
// filtered anything.
void run_explorer_command(FileExplorer& e, ExplorerCx& cx, ExplorerCommand command,
                          fw::Window& window) {
  // An open name edit blocks these commands just as read-only mode does, so a second edit cannot
  // begin on top of the first.
  const bool writable = !e.read_only && !e.edit;
  const bool has_selection = !e.selection.empty();
  switch (command) {
    case ExplorerCommand::NewFile:
    case ExplorerCommand::NewFolder:
      if (writable) {
        begin_edit(e, cx, CreateEdit{target_folder(e), command == ExplorerCommand::NewFolder},
                   window);
      }
      break;
    case ExplorerCommand::Rename:
      rename_cursor(e, cx, window);
      break;
    case ExplorerCommand::Delete:
      // The flag is true when the file system has no trash, so plain Delete then takes the same
      // path as DeletePermanently.
      delete_selected(e, cx, !e.fs->capabilities().trash);
      break;
    case ExplorerCommand::DeletePermanently:
      delete_selected(e, cx, true);
      break;
    case ExplorerCommand::Cut:
      if (writable && has_selection) cut_or_copy(e, cx, true);
      break;
    case ExplorerCommand::Copy:
      // Copying changes no files, so unlike Cut it is allowed in a read-only explorer and needs
      // only a selection and no open edit.
      if (!e.edit && has_selection) cut_or_copy(e, cx, false);
      break;
    case ExplorerCommand::Paste:
      paste(e, cx);
      break;
    case ExplorerCommand::Duplicate:
      duplicate_selected(e, cx);
      break;
    case ExplorerCommand::Undo:
      on_undo_action(e, cx);
      break;
    case ExplorerCommand::Redo:
      on_redo_action(e, cx);
      break;
    case ExplorerCommand::CopyPath:
      if (has_selection) copy_selected_paths(e, cx.app());
      break;
    case ExplorerCommand::SelectAll:
      if (e.multiple && !e.edit) select_all(e, cx);
      break;
    case ExplorerCommand::Refresh:
      refresh_all(e, cx);
      break;
    case ExplorerCommand::CollapseAll: {
      // The keys are copied out first, because set_expanded works on the same explorer and the
      // loop must not walk e.expanded while that set can change.
      std::vector<path> open;
      for (const auto& key : e.expanded) open.emplace_back(key);
      for (const auto& p : open) set_expanded(e, cx, p, false);
      break;
    }
  }
}

MenuItem explorer_menu_item(const fw::WeakEntity<FileExplorer>& explorer, std::string label,
                            std::string icon, std::vector<std::string> keys,
                            ExplorerMenuHandler handler) {
  MenuItem item = menu_item(label, label);
  item.icon = std::move(icon);
  item.kbds = std::move(keys);
  // The weak handle and the handler are stored in the item, which outlives this call. The explorer
  // and its context are looked up anew when the item is chosen.
  item.on_select = [explorer, handler = std::move(handler)](const std::string&, fw::Window& w,
                                                            fw::App& a) {
    with_explorer(explorer, a, [&](FileExplorer& self, ExplorerCx& scx) { handler(self, w, scx); });
  };
  return item;
}

// Built afresh on each render, so the disabled flags follow the current selection, clipboard and
// cursor. A read-only explorer keeps only the Copy Path group. The key labels are display text
// alone: changing a binding means changing them here too.
std::vector<MenuGroup> explorer_menu_groups(const FileExplorer& e,
                                            const fw::WeakEntity<FileExplorer>& weak) {
  const bool nothing_selected = e.selection.empty();
  auto item = [&](std::string label, std::string icon, std::vector<std::string> keys,
                  ExplorerCommand command, bool disabled) {
    MenuItem made = explorer_menu_item(
        weak, std::move(label), std::move(icon), std::move(keys),
        [command](FileExplorer& self, fw::Window& w, ExplorerCx& scx) {
          run_explorer_command(self, scx, command, w);
        });
    made.disabled = disabled;
    return made;
  };
  std::vector<MenuGroup> groups;
  if (!e.read_only) {
    groups.push_back({item("New File…", "i-lucide-file-plus", {"alt", "n"},
                           ExplorerCommand::NewFile, false),
                      item("New Folder…", "i-lucide-folder-plus", {"alt", "shift", "n"},
                           ExplorerCommand::NewFolder, false)});
    groups.push_back(
        {item("Cut", "i-lucide-scissors", {"ctrl", "x"}, ExplorerCommand::Cut, nothing_selected),
         item("Copy", "i-lucide-copy", {"ctrl", "c"}, ExplorerCommand::Copy, nothing_selected),
         item("Paste", "i-lucide-clipboard-paste", {"ctrl", "v"}, ExplorerCommand::Paste,
              !e.clipboard),
         item("Duplicate", "i-lucide-copy-plus", {"ctrl", "d"}, ExplorerCommand::Duplicate,
              nothing_selected)});
  }
  groups.push_back({item("Copy Path", "i-lucide-link", {"ctrl", "alt", "c"},
                         ExplorerCommand::CopyPath, nothing_selected)});
  if (!e.read_only) {
    MenuItem del =
        item("Delete", "i-lucide-trash", {"delete"}, ExplorerCommand::Delete, nothing_selected);
    del.color = theme::ColorRole::Error;
    groups.push_back({item("Rename…", "i-lucide-pencil", {"F2"}, ExplorerCommand::Rename,
                           !e.cursor),
                      std::move(del)});
  }
  return groups;
}

// ---- The view ----

namespace {

// Brings the row the model asked for into view, with the least move, once the list has been
// measured; before that the request waits for the frame after the first layout.
void apply_scroll_reveal(FileExplorer& e, ExplorerCx& cx, float row_height, fw::Window& window) {
  if (!e.scroll_reveal) return;
  // The rows may have shrunk since the request was made, and a request for a row that is gone is
  // dropped instead of being kept for later.
  if (*e.scroll_reveal >= e.rows.size()) {
    e.scroll_reveal.reset();
    return;
  }
  const float viewport = e.scroll.bounds().size.height;
  if (viewport <= 0) {
    // The request is left in place here, and the notification only causes another render, which
    // applies it. If the list still has no height after drawing, no redraw is asked for, which
    // prevents an endless loop of frames while it is hidden.
    window.defer_after_draw([weak = cx.weak_entity(), scroll = e.scroll](fw::Window&, fw::App& a) {
      if (scroll.bounds().size.height <= 0) return;
      with_explorer(weak, a, [](FileExplorer&, ExplorerCx& scx) { scx.notify(); });
    });
    return;
  }
  // Taking the value also clears it, so the list is moved once and the user can scroll away freely
  // afterwards.
  const std::size_t row = *std::exchange(e.scroll_reveal, std::nullopt);
  const float total = row_height * static_cast<float>(e.rows.size());
  const float position = scroll_position(e.scroll, 0);
  // With rows 32 high, row 20 starts at 640. For 100 rows in a viewport of 320 the furthest
  // position is 3200 - 320 = 2880. When all rows fit, the limit is 0 and not negative.
  const float target =
      scroll_request_position(row_height * static_cast<float>(row), row_height, ScrollAlign::Auto,
                              position, viewport, 0, std::max(0.0f, total - viewport));
  if (target != position) {
    // A spring animation still running would go on toward its old goal, so it is stopped before
    // the new position is set.
    cancel_spring_scroll(cx.app(), e.scroll);
    set_scroll_position(e.scroll, 0, target);
  }
}

}  // namespace

fw::AnyElement FileExplorer::render(fw::Window& window, ExplorerCx& cx) {
  // Must come first: the empty notice, the scroll request and the item count below all read rows.
  rebuild_rows(*this, cx);
  fw::App& app = cx.app();
  const auto& theme = theme::current_resolved_theme(app);
  const auto weak = cx.weak_entity();
  const ListingSlot* root_slot = listing_slot(*this, root);
  const auto edit_message = edit_error(*this, app);
  const auto metrics = explorer_row_metrics(size);

  fw::Div tree = fw::div()
                     .id("file-explorer")
                     .size_full()
                     .flex()
                     .flex_col()
                     .key_context(std::string(kExplorerKeyContext))
                     .track_focus(focus_handle);
  fw::accessibility::Properties a11y;
  a11y.role = fw::accessibility::Role::Tree;
  a11y.name = label;
  if (multiple) {
    a11y.multi_selectable = true;
    a11y.description = "Multiple selection";
  }
  rebuild_div(tree, [&](fw::Div d) {
    return std::move(d).accessibility(std::move(a11y)).on_key_down(
        [weak](const fw::KeyDownEvent& ev, fw::Window& w, fw::App& a) {
          with_explorer(weak, a, [&](FileExplorer& self, ExplorerCx& scx) {
            on_explorer_key_down(self, scx, ev, w);
          });
        });
  });
  for (const auto& action : kExplorerActions) {
    rebuild_div(tree, [&](fw::Div d) {
      return std::move(d).on_action(
          std::string(action.name),
          [weak, command = action.command](const fw::Action&, fw::Window& w, fw::App& a) {
            with_explorer(weak, a, [&](FileExplorer& self, ExplorerCx& scx) {
              run_explorer_command(self, scx, command, w);
            });
          });
    });
  }
  // Drops that land on the tree itself go to the root folder. The rows carry their own handlers
  // with their own target.
  if (!read_only) {
    const path target = root;
    rebuild_div(tree, [&](fw::Div d) {
      return std::move(d)
          .on_drop<ExplorerDrag>([weak, target](const ExplorerDrag& drag, fw::Window& w,
                                                fw::App& a) {
            with_explorer(weak, a, [&](FileExplorer& self, ExplorerCx& scx) {
              drop_dragged_entries(self, scx, drag, target, w);
            });
          })
          .on_drop<fw::ExternalPaths>([weak, target](const fw::ExternalPaths& external,
                                                     fw::Window&, fw::App& a) {
            with_explorer(weak, a, [&](FileExplorer& self, ExplorerCx& scx) {
              drop_external_paths(self, scx, external, target);
            });
          });
    });
  }

  auto notice = [&](std::string text, fw::Hsla color) {
    return fw::AnyElement(fw::div()
                              .p(fw::rems(0.5f))
                              .text_size(fw::rems(0.875f))
                              .line_height({fw::LineHeight::Unit::Rem, 1.25f})
                              .text_color(color)
                              .child(fw::AnyElement(std::move(text))));
  };
  if (root_slot && root_slot->error) {
    tree.child(notice(display_text(*root_slot->error), theme.error));
  }
  // The settled test keeps the message away while the first listing is still under way. A
  // placeholder row for a new entry also counts as a row, so the message disappears while one is
  // being named.
  if (rows.empty() && root_slot && root_slot->settled) {
    tree.child(notice("This folder is empty.", theme.text_faint));
  }
  // Done before the list is made, so the list starts from the new position. The height passed here
  // must equal the rows' fixed height and the estimate below, or the row brought into view would
  // be the wrong one.
  apply_scroll_reveal(*this, cx, metrics.row_height, window);
  VirtualItems items;
  items.reading = scroll;
  items.count = rows.size();
  items.options.estimate_size = metrics.row_height;
  // One render context for all rows built after this layout.
  items.build = [weak, context = std::make_shared<std::optional<ExplorerRenderContext>>()](
                    std::size_t i, fw::Window& w, fw::App& a) {
    // Stays an empty element if the explorer cannot be updated or the index is past the end, so
    // the list still gets something to place.
    fw::AnyElement out;
    with_explorer(weak, a, [&](FileExplorer& self, ExplorerCx& scx) {
      if (!*context) *context = explorer_render_context(self, scx, w);
      if (auto row = render_explorer_row(self, scx, **context, i, w)) out = std::move(*row);
    });
    return out;
  };
  fw::Div list = fw::div()
                     .id("file-explorer-rows")
                     .w_full()
                     .flex_grow()
                     .min_h(fw::px(0))
                     .overflow_y_scroll()
                     .track_scroll(scroll);
  list = attach_spring_scroll(std::move(list), scroll, 0, window);
  list.child(virtual_items_element(std::move(items)));
  tree.child(fw::AnyElement(std::move(list)));

  auto content = new_menu_props_with_static_id("file-explorer-menu");
  content.groups = explorer_menu_groups(*this, weak);
  // The menu wraps the finished tree as its trigger, so the tree must be complete before this
  // point: it is moved away here.
  ContextMenu context(fw::ElementId("file-explorer-context"), fw::AnyElement(std::move(tree)),
                      std::move(content));
  // The tree fills the list area, so the rows list scrolls inside it.
  context.fill_trigger = true;
  auto menu = std::move(context).render(window, app);

  fw::Div column = fw::div().size_full().flex().flex_col();
  column.child(fw::AnyElement(fw::div().flex_grow().min_h(fw::px(0)).child(std::move(menu))));
  // Placed below the tree and outside the scrolled list, so the message stays visible even when
  // the edited row has been scrolled away.
  if (edit_message) {
    column.child(fw::AnyElement(fw::div()
                                    .py(fw::rems(0.25f))
                                    .px_(fw::rems(0.5f))
                                    .text_size(fw::rems(0.75f))
                                    .line_height({fw::LineHeight::Unit::Rem, 1.0f})
                                    .text_color(theme.error)
                                    .child(fw::AnyElement(*edit_message))));
  }
  return fw::AnyElement(std::move(column));
}

}  // namespace vorl::components
