/*
 * Presents the framework's accessibility tree to Qt, so that screen readers can walk a window
 * drawn without widgets. Qt gets the window's interface from a factory, and the interfaces of the
 * nodes below it are made when first asked for. They hold a node's key and look it up at every
 * call, so they survive a tree that is replaced each time something changes. update() compares the
 * old tree with the new one, retires the interfaces of gone nodes while the old tree still
 * answers, swaps the tree and then sends events for the rest. Node 0 is the window itself and is
 * not in the key index.
 */
#include "framework/platform/qt/detail/qt_accessibility.h"

#include <QGuiApplication>
#include <QTextBoundaryFinder>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <tuple>

namespace fw::platform::detail {
namespace {

using accessibility::Action;
using accessibility::Node;
using accessibility::Role;

// The bridge of each window that has one (UI thread only): Qt makes the window's interface through
// the factory and finds the bridge here at every call, so it never holds a gone bridge.
std::unordered_map<const QObject*, AccessibilityBridge*>& bridges() {
  static std::unordered_map<const QObject*, AccessibilityBridge*> map;
  return map;
}

// Null when the window has no bridge, or has lost it; the window's interface then answers as
// empty.
AccessibilityBridge* bridge_of(const QObject* window) {
  auto found = bridges().find(window);
  return found == bridges().end() ? nullptr : found->second;
}

QString qstring(const std::string& s) { return QString::fromStdString(s); }

// The piece of `t` around `offset` that the boundary kind makes: a character, word, sentence,
// line (up to and with its line break) or the whole text.
std::pair<int, int> segment_at(const QString& t, int offset, QAccessible::TextBoundaryType kind) {
  const int size = static_cast<int>(t.size());
  // Readers may pass any offset, so it is brought into the text before it is used as an index.
  offset = std::clamp(offset, 0, size);
  if (kind == QAccessible::NoBoundary) return {0, size};
  if (offset == size) return {size, size};
  if (kind == QAccessible::LineBoundary || kind == QAccessible::ParagraphBoundary) {
    // Offset 0 is handled apart because lastIndexOf() takes a start of -1 as the last character
    // and would search the whole text from its end.
    int start = offset == 0 ? 0 : static_cast<int>(t.lastIndexOf(u'\n', offset - 1)) + 1;
    int end = static_cast<int>(t.indexOf(u'\n', offset));
    return {start, end < 0 ? size : end + 1};
  }
  // Kinds other than word and sentence fall back to graphemes, so a character made of several code
  // units is never split.
  auto type = kind == QAccessible::WordBoundary       ? QTextBoundaryFinder::Word
              : kind == QAccessible::SentenceBoundary ? QTextBoundaryFinder::Sentence
                                                      : QTextBoundaryFinder::Grapheme;
  QTextBoundaryFinder finder(type, t);
  finder.setPosition(offset);
  // An offset already on a boundary starts its own piece; stepping back from there would give the
  // piece before it.
  int start = finder.isAtBoundary() ? offset : static_cast<int>(finder.toPreviousBoundary());
  // The search for the start may have moved the finder, so it is put back before looking for the
  // end.
  finder.setPosition(offset);
  int end = static_cast<int>(finder.toNextBoundary());
  return {std::max(start, 0), end < 0 ? size : end};
}

// Node bounds are relative to the window and readers want screen coordinates. Without a window the
// rectangle stays unmapped.
QRect global_rect(QWindow* window, const Bounds& b) {
  QPoint origin(static_cast<int>(std::lround(b.origin.x)),
                static_cast<int>(std::lround(b.origin.y)));
  if (window) origin = window->mapToGlobal(origin);
  return QRect(origin, QSize(static_cast<int>(std::lround(b.size.width)),
                             static_cast<int>(std::lround(b.size.height))));
}

// The child of `children` (indices into the bridge's tree) at a global point, topmost first.
QAccessibleInterface* child_at(AccessibilityBridge& bridge,
                               const std::vector<std::size_t>& children, int x, int y) {
  // Walked backwards because later children lie on top, so where two overlap the upper one is
  // found.
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (global_rect(bridge.window(), bridge.tree().nodes[*it].bounds).contains(x, y)) {
      return bridge.interface_at(*it);
    }
  }
  return nullptr;
}

// Declared ahead because NodeInterface calls it, while its body needs the complete NodeInterface
// for the cast.
int index_in(AccessibilityBridge& bridge, const std::vector<std::size_t>& children,
             const QAccessibleInterface* child);

bool is_table_cell(Role role) {
  return role == Role::Cell || role == Role::ColumnHeader || role == Role::RowHeader;
}

// The nodes of a table's rows (with their row index, from 1) and of the cells in them, in order.
// A table inside a cell is a table of its own: its rows are not this one's.
void table_rows(const accessibility::Tree& tree, std::size_t at,
                std::vector<std::size_t>& rows) {
  for (std::size_t c : tree.nodes[at].children) {
    const Node& n = tree.nodes[c];
    if (n.role == Role::Table) continue;
    if (n.role == Role::Row) {
      // A row is not searched further, so rows nested in it are not counted. Other nodes, such as
      // a group around rows, are looked through.
      rows.push_back(c);
      continue;
    }
    table_rows(tree, c, rows);
  }
}
void row_cells(const accessibility::Tree& tree, std::size_t at,
               std::vector<std::size_t>& cells) {
  for (std::size_t c : tree.nodes[at].children) {
    const Node& n = tree.nodes[c];
    // Stops at an inner table or row, whose cells belong to that one. Wrappers between a row and
    // its cells are passed over.
    if (n.role == Role::Table || n.role == Role::Row) continue;
    if (is_table_cell(n.role)) {
      cells.push_back(c);
      continue;
    }
    row_cells(tree, c, cells);
  }
}

// The nearest ancestor of `at` with `role`, stopping at a table.
std::optional<std::size_t> ancestor_with(const accessibility::Tree& tree, std::size_t at,
                                         Role role) {
  for (auto up = tree.nodes[at].parent; up; up = tree.nodes[*up].parent) {
    // The role is tested before the stop, so a search for the table itself succeeds at the nearest
    // one.
    if (tree.nodes[*up].role == role) return up;
    if (tree.nodes[*up].role == Role::Table) return std::nullopt;
  }
  return std::nullopt;
}

// A row's place from 0: its own index, else its order among the table's rows.
int row_number(const accessibility::Tree& tree, std::size_t row) {
  // The tree counts from 1 and Qt from 0: row_index 41 gives 40. In a long table with few rows
  // present, this index is what keeps the numbers true.
  if (auto i = tree.nodes[row].properties.row_index) return *i - 1;
  auto table = ancestor_with(tree, row, Role::Table);
  // -1 means the row has no place, as it lies in no table.
  if (!table) return -1;
  std::vector<std::size_t> rows;
  table_rows(tree, *table, rows);
  auto found = std::find(rows.begin(), rows.end(), row);
  return found == rows.end() ? -1 : static_cast<int>(found - rows.begin());
}

// A cell's column from 0: its own index, else its order in the row.
int column_number(const accessibility::Tree& tree, std::size_t cell) {
  // With no index of its own, the third cell of a row is column 2. Spans are not counted in this
  // order.
  if (auto i = tree.nodes[cell].properties.column_index) return *i - 1;
  auto row = ancestor_with(tree, cell, Role::Row);
  if (!row) return -1;
  std::vector<std::size_t> cells;
  row_cells(tree, *row, cells);
  auto found = std::find(cells.begin(), cells.end(), cell);
  return found == cells.end() ? -1 : static_cast<int>(found - cells.begin());
}

// A node of the tree. It names its node by key; while the node is gone it is invalid (the bridge
// deletes it then).
class NodeInterface final : public QAccessibleInterface,
                            public QAccessibleValueInterface,
                            public QAccessibleActionInterface,
                            public QAccessibleTextInterface,
                            public QAccessibleTableInterface,
                            public QAccessibleTableCellInterface {
 public:
  // The bridge pointer is not owned; the bridge deletes the interfaces it registered when it is
  // destroyed.
  NodeInterface(AccessibilityBridge* bridge, accessibility::NodeKey key)
      : bridge_(bridge), key_(std::move(key)) {}

  const accessibility::NodeKey& key() const { return key_; }

  // Looked up anew at each call, so the interface turns invalid as soon as a tree without its key
  // is in place.
  bool isValid() const override { return node() != nullptr; }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return bridge_->window(); }

  QAccessibleInterface* parent() const override {
    const Node* n = node();
    // A node directly under the root gets the window's interface here, since interface_at(0)
    // returns that one.
    if (!n || !n->parent) return nullptr;
    return bridge_->interface_at(*n->parent);
  }
  QAccessibleInterface* child(int index) const override {
    const Node* n = node();
    if (!n || index < 0 || index >= static_cast<int>(n->children.size())) return nullptr;
    return bridge_->interface_at(n->children[static_cast<std::size_t>(index)]);
  }
  int childCount() const override {
    const Node* n = node();
    return n ? static_cast<int>(n->children.size()) : 0;
  }
  // Gives -1 for an interface of another kind, for a gone node and for one that is not a direct
  // child.
  int indexOfChild(const QAccessibleInterface* child) const override {
    const Node* n = node();
    return n ? index_in(*bridge_, n->children, child) : -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    const Node* n = node();
    return n ? child_at(*bridge_, n->children, x, y) : nullptr;
  }
  // The focused node inside this one.
  QAccessibleInterface* focusChild() const override {
    auto self = bridge_->index_of(key_);
    if (!self) return nullptr;
    const auto& nodes = bridge_->tree().nodes;
    // Starts behind this node, which relies on the tree listing a node before its descendants. The
    // first focused node found settles it: if its parents do not lead here, the focus is
    // elsewhere.
    for (std::size_t i = *self + 1; i < nodes.size(); ++i) {
      if (!nodes[i].focused) continue;
      for (auto up = nodes[i].parent; up; up = nodes[*up].parent) {
        if (*up == *self) return bridge_->interface_at(i);
      }
      return nullptr;
    }
    return nullptr;
  }

  QString text(QAccessible::Text t) const override {
    const Node* n = node();
    if (!n) return {};
    const auto& p = n->properties;
    switch (t) {
      case QAccessible::Name:
        return qstring(n->name);
      case QAccessible::Description:
        return qstring(p.description);
      case QAccessible::Value:
        // The readable form wins over the raw value, so a slider at "0.5" with the text "50
        // percent" is read as the latter.
        if (p.value_text) return qstring(*p.value_text);
        if (p.value) return qstring(*p.value);
        return {};
      case QAccessible::Help:
        return qstring(p.placeholder);
      case QAccessible::Accelerator:
        return qstring(p.key_shortcuts);
      default:
        return {};
    }
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    const Node* n = node();
    return n ? global_rect(bridge_->window(), n->bounds) : QRect();
  }
  QAccessible::Role role() const override {
    const Node* n = node();
    return n ? qt_role(*n) : QAccessible::NoRole;
  }
  QAccessible::State state() const override {
    const Node* n = node();
    return n ? qt_state(*n) : QAccessible::State();
  }

  // Tells Qt which of the inherited interfaces apply to the node as it is now. The class
  // implements all of them, so without these checks a plain label would claim to be a table and a
  // text field as well.
  void* interface_cast(QAccessible::InterfaceType type) override {
    const Node* n = node();
    if (type == QAccessible::ValueInterface && n && n->properties.value_now) {
      return static_cast<QAccessibleValueInterface*>(this);
    }
    if (type == QAccessible::ActionInterface && n && !n->actions.kinds.empty()) {
      return static_cast<QAccessibleActionInterface*>(this);
    }
    // The role decides, not the presence of a value: an empty input still has a text interface,
    // with no characters in it.
    if (type == QAccessible::TextInterface && n &&
        (n->role == Role::TextInput || n->role == Role::ComboBox)) {
      return static_cast<QAccessibleTextInterface*>(this);
    }
    if (type == QAccessible::TableInterface && n && n->role == Role::Table) {
      return static_cast<QAccessibleTableInterface*>(this);
    }
    // Qt's AT-SPI bridge takes a table's children for cells (a reader asks the row of the child at
    // an index): a row of a table answers as the cell that spans it.
    if (type == QAccessible::TableCellInterface && n &&
        (is_table_cell(n->role) ||
         (n->role == Role::Row &&
          ancestor_with(bridge_->tree(), *bridge_->index_of(key_), Role::Table)))) {
      return static_cast<QAccessibleTableCellInterface*>(this);
    }
    return nullptr;
  }

  // ---- A table: its counts and cells (rows and columns from 0) ----
  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  // Matches by number and not by position, since the rows present may start anywhere. With
  // row_count 1000 and only rows 40 to 60 in the tree, cellAt(500, 0) gives the table itself and
  // cellAt(1000, 0) gives null.
  QAccessibleInterface* cellAt(int row, int column) const override {
    auto self = bridge_->index_of(key_);
    if (!self || row < 0 || column < 0) return nullptr;
    const auto& tree = bridge_->tree();
    std::vector<std::size_t> rows;
    table_rows(tree, *self, rows);
    for (std::size_t r : rows) {
      // Just the first row with this number is searched.
      if (row_number(tree, r) != row) continue;
      std::vector<std::size_t> cells;
      row_cells(tree, r, cells);
      for (std::size_t c : cells) {
        if (column_number(tree, c) == column) return bridge_->interface_at(c);
      }
      break;
    }
    // A place without a node (a row scrolled away in a long table, a cell covered by a span):
    // Qt's AT-SPI bridge takes every place within the counts to have a cell and would fail on
    // none, so the table answers for it.
    if (row < rowCount() && column < columnCount()) return bridge_->interface_at(*self);
    return nullptr;
  }
  int rowCount() const override {
    const Node* n = node();
    if (!n) return 0;
    // A declared count wins over the nodes present, which may be a small part of a long table.
    if (n->properties.row_count) return *n->properties.row_count;
    std::vector<std::size_t> rows;
    table_rows(bridge_->tree(), *bridge_->index_of(key_), rows);
    return static_cast<int>(rows.size());
  }
  int columnCount() const override {
    const Node* n = node();
    if (!n) return 0;
    if (n->properties.column_count) return *n->properties.column_count;
    const auto& tree = bridge_->tree();
    std::vector<std::size_t> rows;
    table_rows(tree, *bridge_->index_of(key_), rows);
    // Without a declared count the widest row decides: rows of 3, 5 and 4 cells give 5 columns.
    std::size_t most = 0;
    for (std::size_t r : rows) {
      std::vector<std::size_t> cells;
      row_cells(tree, r, cells);
      most = std::max(most, cells.size());
    }
    return static_cast<int>(most);
  }
  QList<int> selectedRows() const override {
    QList<int> out;
    auto self = bridge_->index_of(key_);
    if (!self) return out;
    const auto& tree = bridge_->tree();
    std::vector<std::size_t> rows;
    table_rows(tree, *self, rows);
    for (std::size_t r : rows) {
      if (tree.nodes[r].properties.selected) out << row_number(tree, r);
    }
    return out;
  }
  int selectedRowCount() const override { return static_cast<int>(selectedRows().size()); }
  // Goes through the rows present in the tree, so a row without a node counts as not selected.
  bool isRowSelected(int row) const override { return selectedRows().contains(row); }
  // Selection is the table's own (its check boxes and row clicks); columns are not selected.
  int selectedCellCount() const override { return 0; }
  QList<QAccessibleInterface*> selectedCells() const override { return {}; }
  int selectedColumnCount() const override { return 0; }
  QList<int> selectedColumns() const override { return {}; }
  bool isColumnSelected(int) const override { return false; }
  QString columnDescription(int column) const override {
    // cellAt() may return the table itself for a missing cell; the role check keeps its name from
    // passing as a column's description.
    auto* header = cellAt(0, column);
    return header && header->role() == QAccessible::ColumnHeader ? header->text(QAccessible::Name)
                                                                 : QString();
  }
  QString rowDescription(int) const override { return {}; }
  bool selectRow(int) override { return false; }
  bool selectColumn(int) override { return false; }
  bool unselectRow(int) override { return false; }
  bool unselectColumn(int) override { return false; }
  void modelChange(QAccessibleTableModelChangeEvent*) override {}

  // ---- A cell: its place in its table ----
  bool isSelected() const override {
    auto self = bridge_->index_of(key_);
    if (!self) return false;
    const auto& tree = bridge_->tree();
    // A cell is selected by itself or through its row.
    if (tree.nodes[*self].properties.selected) return true;
    auto row = ancestor_with(tree, *self, Role::Row);
    return row && tree.nodes[*row].properties.selected;
  }
  int rowIndex() const override {
    auto self = bridge_->index_of(key_);
    if (!self) return -1;
    const auto& tree = bridge_->tree();
    // A row that answers as a cell is its own row, so it is handled before the search for an
    // enclosing one, which starts at the parent.
    if (tree.nodes[*self].role == Role::Row) return row_number(tree, *self);
    // An index on the cell wins over that of its row.
    if (auto i = tree.nodes[*self].properties.row_index) return *i - 1;
    auto row = ancestor_with(tree, *self, Role::Row);
    return row ? row_number(tree, *row) : -1;
  }
  int columnIndex() const override {
    auto self = bridge_->index_of(key_);
    if (!self) return -1;
    // The row stands for a cell that spans the table, so it begins in the first column.
    if (bridge_->tree().nodes[*self].role == Role::Row) return 0;
    return column_number(bridge_->tree(), *self);
  }
  int rowExtent() const override { return 1; }
  // Ordinary cells report one column, and a row reports the table's full width. The minimum of 1
  // keeps the extent valid in a table that has no columns.
  int columnExtent() const override {
    const Node* n = node();
    if (!n || n->role != Role::Row) return 1;
    auto* t = table();
    return t && t->tableInterface() ? std::max(1, t->tableInterface()->columnCount()) : 1;
  }
  QAccessibleInterface* table() const override {
    auto self = bridge_->index_of(key_);
    if (!self) return nullptr;
    auto t = ancestor_with(bridge_->tree(), *self, Role::Table);
    return t ? bridge_->interface_at(*t) : nullptr;
  }
  // The column headers above the cell in its column.
  QList<QAccessibleInterface*> columnHeaderCells() const override {
    QList<QAccessibleInterface*> out;
    auto self = bridge_->index_of(key_);
    if (!self) return out;
    const auto& tree = bridge_->tree();
    auto t = ancestor_with(tree, *self, Role::Table);
    if (!t) return out;
    const int row = rowIndex(), column = columnIndex();
    std::vector<std::size_t> rows;
    table_rows(tree, *t, rows);
    for (std::size_t r : rows) {
      if (row_number(tree, r) >= row) continue;
      std::vector<std::size_t> cells;
      row_cells(tree, r, cells);
      for (std::size_t c : cells) {
        if (tree.nodes[c].role == Role::ColumnHeader && column_number(tree, c) == column) {
          out << bridge_->interface_at(c);
        }
      }
    }
    return out;
  }
  // Takes the row headers found anywhere in the cell's row, not just those before it, and leaves
  // out the cell itself.
  QList<QAccessibleInterface*> rowHeaderCells() const override {
    QList<QAccessibleInterface*> out;
    auto self = bridge_->index_of(key_);
    if (!self) return out;
    const auto& tree = bridge_->tree();
    auto row = ancestor_with(tree, *self, Role::Row);
    if (!row) return out;
    std::vector<std::size_t> cells;
    row_cells(tree, *row, cells);
    for (std::size_t c : cells) {
      if (c != *self && tree.nodes[c].role == Role::RowHeader) out << bridge_->interface_at(c);
    }
    return out;
  }

  // ---- The text of an input (its value), read only ----
  QString text(int start, int end) const override {
    QString t = value_text();
    start = std::clamp(start, 0, static_cast<int>(t.size()));
    end = std::clamp(end, start, static_cast<int>(t.size()));
    return t.mid(start, end - start);
  }
  int characterCount() const override { return static_cast<int>(value_text().size()); }
  int cursorPosition() const override {
    auto s = selection_now();
    return s ? static_cast<int>(s->caret) : -1;  // -1: the input does not say
  }
  int selectionCount() const override {
    auto s = selection_now();
    // A caret without a range has its anchor in the same place and is not a selection.
    return s && s->anchor != s->caret ? 1 : 0;
  }
  void selection(int index, int* start, int* end) const override {
    *start = *end = -1;
    auto s = selection_now();
    // For no selection or an index other than 0, both outputs stay at -1. A selection made
    // backwards is put in order: anchor 5 and caret 2 give 2 and 5.
    if (index != 0 || !s || s->anchor == s->caret) return;
    *start = static_cast<int>(std::min(s->anchor, s->caret));
    *end = static_cast<int>(std::max(s->anchor, s->caret));
  }
  // This one and the next two report where the piece lies through start and end, and return its
  // text.
  QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                       int* end) const override {
    QString t = value_text();
    auto [s, e] = segment_at(t, offset, boundary);
    *start = s;
    *end = e;
    return t.mid(s, e - s);
  }
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                           int* end) const override {
    QString t = value_text();
    auto [s, e] = segment_at(t, offset, boundary);
    // The piece at the offset is the first, so nothing lies before it.
    if (s == 0) {
      *start = *end = 0;
      return {};
    }
    // s - 1 is the last position of the piece before. In "ab\ncd" by lines, offset 4 lies in {3,
    // 5}, so position 2 is asked and gives {0, 3}, "ab\n".
    std::tie(*start, *end) = segment_at(t, s - 1, boundary);
    return t.mid(*start, *end - *start);
  }
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* start,
                          int* end) const override {
    QString t = value_text();
    auto [s, e] = segment_at(t, offset, boundary);
    // The piece reaches the end, so nothing follows; the range is empty and sits at the end of the
    // text.
    if (e >= t.size()) {
      *start = *end = static_cast<int>(t.size());
      return {};
    }
    // The end of one piece is the start of the next: in "ab\ncd" by lines, offset 1 ends at 3,
    // which gives {3, 5}, "cd".
    std::tie(*start, *end) = segment_at(t, e, boundary);
    return t.mid(*start, *end - *start);
  }
  // Glyph places are not known here.
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  QString attributes(int, int* start, int* end) const override {
    *start = 0;
    *end = characterCount();
    return {};
  }
  // Editing and moving the caret from assistive technology are not offered.
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  void setCursorPosition(int) override {}
  void scrollToSubstring(int, int) override {}

  QStringList actionNames() const override {
    QStringList names;
    const Node* n = node();
    if (!n) return names;
    for (auto kind : n->actions.kinds) {
      // Lists just what Qt has a standard name for; other kinds in the node's actions are passed
      // over. doAction() has to understand the same names.
      if (kind == Action::Kind::Press) names << pressAction();
      if (kind == Action::Kind::Increment) names << increaseAction();
      if (kind == Action::Kind::Decrement) names << decreaseAction();
    }
    return names;
  }
  // Hands the request to the bridge under the node's key; this object changes no state itself. An
  // unknown name does nothing.
  void doAction(const QString& name) override {
    if (name == pressAction()) bridge_->perform(key_, {Action::Kind::Press});
    if (name == increaseAction()) bridge_->perform(key_, {Action::Kind::Increment});
    if (name == decreaseAction()) bridge_->perform(key_, {Action::Kind::Decrement});
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

  QVariant currentValue() const override {
    return number([](const auto& p) { return p.value_now; });
  }
  // Only a number is a value; anything else is ignored.
  void setCurrentValue(const QVariant& value) override {
    bool number = false;
    double v = value.toDouble(&number);
    if (number) bridge_->perform(key_, {Action::Kind::SetValue, v});
  }
  // An unbounded maximum is no maximum: readers would say "infinity".
  QVariant maximumValue() const override {
    return number([](const auto& p) {
      return p.max && std::isfinite(*p.max) ? p.max : std::nullopt;
    });
  }
  QVariant minimumValue() const override {
    return number([](const auto& p) { return p.min; });
  }
  QVariant minimumStepSize() const override {
    return number([](const auto& p) { return p.step; });
  }

 private:
  // The pointer leads into the bridge's tree and holds only until update() replaces that tree, so
  // fetch it anew in each call and don't store it.
  const Node* node() const {
    auto index = bridge_->index_of(key_);
    return index ? &bridge_->tree().nodes[*index] : nullptr;
  }
  QString value_text() const {
    const Node* n = node();
    return n && n->properties.value ? qstring(*n->properties.value) : QString();
  }
  // The selection, when it lies within the text.
  std::optional<accessibility::TextSelection> selection_now() const {
    const Node* n = node();
    if (!n || !n->properties.text_selection) return std::nullopt;
    auto s = *n->properties.text_selection;
    auto size = static_cast<std::uint32_t>(value_text().size());
    if (s.anchor > size || s.caret > size) return std::nullopt;
    return s;
  }
  template <class F>
  QVariant number(F&& field) const {
    const Node* n = node();
    if (!n) return {};
    auto v = field(n->properties);
    return v ? QVariant(*v) : QVariant();
  }

  AccessibilityBridge* bridge_;
  accessibility::NodeKey key_;
};

int index_in(AccessibilityBridge& bridge, const std::vector<std::size_t>& children,
             const QAccessibleInterface* child) {
  // The interface may be the window's or one that isn't ours at all; the cast sorts those out
  // before a key is read.
  auto* node = dynamic_cast<const NodeInterface*>(child);
  if (!node) return -1;
  auto index = bridge.index_of(node->key());
  if (!index) return -1;
  auto found = std::find(children.begin(), children.end(), *index);
  return found == children.end() ? -1 : static_cast<int>(found - children.begin());
}

// The window: the tree's root, a child of the application's interface.
class WindowInterface final : public QAccessibleInterface {
 public:
  explicit WindowInterface(QWindow* window) : window_(window) {}

  bool isValid() const override { return window_ != nullptr; }
  QObject* object() const override { return window_; }
  QWindow* window() const override { return window_; }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(qApp);
  }
  QAccessibleInterface* child(int index) const override {
    auto* b = bridge();
    // childCount() is 0 for an empty tree, so this test also guards the access to node 0 below.
    if (!b || index < 0 || index >= childCount()) return nullptr;
    return b->interface_at(b->tree().nodes[0].children[static_cast<std::size_t>(index)]);
  }
  int childCount() const override {
    auto* b = bridge();
    return b && !b->tree().nodes.empty() ? static_cast<int>(b->tree().nodes[0].children.size()) : 0;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    auto* b = bridge();
    return b && !b->tree().nodes.empty() ? index_in(*b, b->tree().nodes[0].children, child) : -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    auto* b = bridge();
    return b && !b->tree().nodes.empty() ? child_at(*b, b->tree().nodes[0].children, x, y)
                                         : nullptr;
  }
  QAccessibleInterface* focusChild() const override {
    auto* b = bridge();
    if (!b) return nullptr;
    const auto& nodes = b->tree().nodes;
    // Starts at 1 because node 0 is this window. Any depth counts, since every other node lies
    // under the window.
    for (std::size_t i = 1; i < nodes.size(); ++i) {
      if (nodes[i].focused) return b->interface_at(i);
    }
    return nullptr;
  }
  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Name && window_ ? window_->title() : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override { return window_ ? window_->geometry() : QRect(); }
  QAccessible::Role role() const override { return QAccessible::Window; }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!window_) return s;
    s.active = window_->isActive();
    s.focused = window_->isActive();
    s.invisible = !window_->isVisible();
    return s;
  }

 private:
  AccessibilityBridge* bridge() const { return window_ ? bridge_of(window_) : nullptr; }
  // Becomes null when the window is destroyed, so the methods can test it although Qt may keep
  // this interface longer.
  QPointer<QWindow> window_;
};

// Qt offers the factory objects of many kinds. Only windows are ever put into the bridge map, so a
// hit there makes the cast to QWindow valid; null lets Qt try elsewhere.
QAccessibleInterface* make_interface(const QString&, QObject* object) {
  if (!object || !bridge_of(object)) return nullptr;
  return new WindowInterface(static_cast<QWindow*>(object));  // Qt's cache owns it
}

// The event lives on the stack, so it must be fully handled when updateAccessibility() returns.
void send(QAccessibleInterface* iface, QAccessible::Event type) {
  QAccessibleEvent event(iface, type);
  QAccessible::updateAccessibility(&event);
}

}  // namespace

// Several roles share one of Qt's, so the mapping can't be reversed. A generic node becomes a
// status bar if it is live, because readers speak the changes of one.
QAccessible::Role qt_role(const Node& node) {
  bool live = accessibility::live_politeness(node) != accessibility::Live::Off;
  switch (node.role) {
    case Role::Generic:
      return live ? QAccessible::StatusBar : QAccessible::Grouping;
    case Role::Window:
      return QAccessible::Window;
    case Role::Alert:
      return QAccessible::AlertMessage;
    case Role::Button:
      return QAccessible::Button;
    case Role::Cell:
      return QAccessible::Cell;
    case Role::Checkbox:
      return QAccessible::CheckBox;
    case Role::ColumnHeader:
      return QAccessible::ColumnHeader;
    case Role::ComboBox:
      return QAccessible::ComboBox;
    case Role::Dialog:
      return QAccessible::Dialog;
    case Role::Figure:
      return QAccessible::Chart;
    case Role::Group:
      return QAccessible::Grouping;
    case Role::Heading:
      return QAccessible::Heading;
    case Role::Image:
      return QAccessible::Graphic;
    case Role::Label:
      return QAccessible::StaticText;
    case Role::Link:
      return QAccessible::Link;
    case Role::List:
      return QAccessible::List;
    case Role::ListBox:
      return QAccessible::List;
    case Role::ListItem:
      return QAccessible::ListItem;
    case Role::Menu:
      return QAccessible::PopupMenu;
    case Role::MenuItem:
    case Role::MenuItemCheckbox:
    case Role::MenuItemRadio:
      return QAccessible::MenuItem;
    // Qt has no landmarks: a named section stands for one.
    case Role::Navigation:
      return QAccessible::Section;
    case Role::Note:
      return QAccessible::Note;
    case Role::Option:
      return QAccessible::ListItem;
    case Role::ProgressBar:
      return QAccessible::ProgressBar;
    case Role::Region:
      return QAccessible::Section;
    case Role::Row:
      return QAccessible::Row;
    case Role::RowHeader:
      return QAccessible::RowHeader;
    case Role::Separator:
      return QAccessible::Separator;
    case Role::Slider:
      return QAccessible::Slider;
    case Role::Splitter:
      return QAccessible::Splitter;
    case Role::Status:
      return QAccessible::StatusBar;
    // Qt 6.4 has no switch role, and a checkable button reaches AT-SPI as a plain push button
    // with no toggle state: a check box is what a screen reader hears as on or off.
    case Role::Switch:
      return QAccessible::CheckBox;
    case Role::Tab:
      return QAccessible::PageTab;
    case Role::TabList:
      return QAccessible::PageTabList;
    case Role::Table:
      return QAccessible::Table;
    case Role::TextInput:
      return QAccessible::EditableText;
    case Role::Toolbar:
      return QAccessible::ToolBar;
    case Role::Tree:
      return QAccessible::Tree;
    case Role::TreeItem:
      return QAccessible::TreeItem;
  }
  return QAccessible::NoRole;
}

QAccessible::State qt_state(const Node& node) {
  const auto& p = node.properties;
  QAccessible::State s;
  s.disabled = p.disabled;
  s.selected = p.selected;
  // A node that holds the focus is focusable even if its properties don't say so, as the two
  // states must not contradict each other.
  s.focusable = p.focusable || node.focused;
  s.focused = node.focused;
  s.multiSelectable = p.multi_selectable;
  s.modal = p.modal;
  // A mixed toggle sets checkStateMixed and leaves checked off. A node of a checkable role without
  // a toggle value still reports that it can be checked.
  if (p.checked) {
    s.checkable = true;
    s.checked = *p.checked == accessibility::Toggle::True;
    s.checkStateMixed = *p.checked == accessibility::Toggle::Mixed;
  } else if (node.role == Role::Checkbox || node.role == Role::Switch ||
             node.role == Role::MenuItemCheckbox || node.role == Role::MenuItemRadio) {
    s.checkable = true;
  }
  // Unset means the node can't be expanded, and all three flags stay off; false means it can and
  // is now collapsed.
  if (p.expanded) {
    s.expandable = true;
    s.expanded = *p.expanded;
    s.collapsed = !*p.expanded;
  }
  if (node.role == Role::TextInput) s.editable = !p.disabled;
  if (node.role == Role::Option || node.role == Role::Tab || node.role == Role::TreeItem) {
    s.selectable = true;
  }
  if (node.role == Role::Link) s.linked = true;
  return s;
}

// The factory is installed once for the process, since it serves every window through the map. The
// tree starts with a bare root, so that Qt can ask about the window before the first update().
AccessibilityBridge::AccessibilityBridge(QWindow* window) : window_(window) {
  static bool installed = false;
  if (!installed) {
    QAccessible::installFactory(make_interface);
    installed = true;
  }
  bridges()[window] = this;
  tree_.nodes.emplace_back();
  tree_.nodes[0].key = accessibility::kRootKey;
  tree_.nodes[0].role = Role::Window;
}

AccessibilityBridge::~AccessibilityBridge() {
  // Searched by bridge and not by window, so an entry that a newer bridge has taken over for the
  // same window stays.
  for (auto it = bridges().begin(); it != bridges().end();) {
    it = it->second == this ? bridges().erase(it) : std::next(it);
  }
  // The node interfaces hold a plain pointer to this bridge and must not outlive it.
  for (const auto& [key, id] : ids_) QAccessible::deleteAccessibleInterface(id);
}

// The root's key is not found here, because the index is filled from node 1; callers that may mean
// the root handle it themselves.
std::optional<std::size_t> AccessibilityBridge::index_of(const accessibility::NodeKey& key) const {
  auto found = index_.find(key);
  if (found == index_.end()) return std::nullopt;
  return found->second;
}

// Makes a node's interface on the first request and remembers its id under the key, so that a
// reader gets the same object again even after the node has moved to another index.
QAccessibleInterface* AccessibilityBridge::interface_at(std::size_t index) {
  if (index == 0) return window_ ? QAccessible::queryAccessibleInterface(window_) : nullptr;
  if (index >= tree_.nodes.size()) return nullptr;
  const auto& key = tree_.nodes[index].key;
  auto found = ids_.find(key);
  if (found != ids_.end()) return QAccessible::accessibleInterface(found->second);
  auto* iface = new NodeInterface(this, key);  // the registry owns it until we delete it
  ids_.emplace(key, QAccessible::registerAccessibleInterface(iface));
  return iface;
}

// Returns the events for the new tree whether or not a reader listens. The order matters: gone
// nodes first with the old tree, then the swap and the index, then the events that need the new
// tree.
std::vector<AccessibilityEvent> AccessibilityBridge::update(const accessibility::Tree& tree) {
  using Kind = accessibility::Change::Kind;
  auto changes = accessibility::diff_trees(tree_, tree);
  // A frame that changed nothing a reader sees (most frames of a long page) keeps the tree it has:
  // copying thousands of nodes and indexing their keys again cost more than the frame's diff.
  if (changes.empty() && tree_ == tree) return {};
  std::vector<AccessibilityEvent> events;
  // Gone nodes are reported while the old tree still answers for them, then their interfaces go.
  for (const auto& c : changes) {
    if (c.kind != Kind::Destroyed) continue;
    events.push_back({QAccessible::ObjectDestroyed, c.node});
    auto found = ids_.find(c.node);
    // No interface was ever made for this node, so no reader can hold one and there is nothing to
    // send or delete.
    if (found == ids_.end()) continue;
    if (QAccessible::isActive()) {
      send(QAccessible::accessibleInterface(found->second), QAccessible::ObjectDestroyed);
    }
    QAccessible::deleteAccessibleInterface(found->second);
    // Should the key come back later, a new interface is made for it.
    ids_.erase(found);
  }
  // The index stays while every node keeps its place (a scroll moves bounds, a press a state).
  const bool same_places = tree_.nodes.size() == tree.nodes.size() &&
                           std::equal(tree_.nodes.begin(), tree_.nodes.end(), tree.nodes.begin(),
                                      [](const Node& a, const Node& b) { return a.key == b.key; });
  tree_ = tree;
  // Keys lead to positions, so an insertion, a removal or a reordering makes the index wrong. Node
  // lookups below depend on it being rebuilt here.
  if (!same_places) {
    index_.clear();
    for (std::size_t i = 1; i < tree_.nodes.size(); ++i) index_.emplace(tree_.nodes[i].key, i);
  }
  for (const auto& c : changes) {
    auto add = [&](QAccessible::Event type) { events.push_back({type, c.node}); };
    switch (c.kind) {
      // Destroyed was reported above, and a change of children has no event of its own here.
      case Kind::Destroyed:
      case Kind::ChildrenChanged:
        break;
      case Kind::Created:
        add(QAccessible::ObjectCreated);
        break;
      case Kind::NameChanged:
        add(QAccessible::NameChanged);
        break;
      case Kind::DescriptionChanged:
        add(QAccessible::DescriptionChanged);
        break;
      case Kind::ValueChanged:
        add(QAccessible::ValueChanged);
        break;
      // One change gives two events, because the caret and the range are announced separately.
      case Kind::TextSelectionChanged:
        add(QAccessible::TextCaretMoved);
        add(QAccessible::TextSelectionChanged);
        break;
      case Kind::StateChanged:
        add(QAccessible::StateChanged);
        break;
      case Kind::BoundsChanged:
        add(QAccessible::LocationChanged);
        break;
      case Kind::Focused:
        add(QAccessible::Focus);
        break;
      case Kind::Announcement:
        // A live node's name is its text: readers speak the name change of a status bar.
        add(QAccessible::NameChanged);
        if (c.politeness == accessibility::Live::Assertive) add(QAccessible::Alert);
        break;
    }
  }
  // Without a listening reader Qt drops events; the interfaces are then made only when asked for.
  if (!QAccessible::isActive()) return events;
  for (const auto& e : events) {
    // Already sent in the first loop; its node is no longer in the tree.
    if (e.type == QAccessible::ObjectDestroyed) continue;
    // index_of() does not know the root, so its place is given directly.
    auto index =
        e.node == accessibility::kRootKey ? std::optional<std::size_t>(0) : index_of(e.node);
    if (!index) continue;
    QAccessibleInterface* iface = interface_at(*index);
    if (!iface) continue;
    // A numeric value is sent as a number, and a node without one sends its readable text.
    if (e.type == QAccessible::ValueChanged) {
      const auto& p = tree_.nodes[*index].properties;
      QVariant value =
          p.value_now ? QVariant(*p.value_now) : QVariant(iface->text(QAccessible::Value));
      QAccessibleValueChangeEvent event(iface, value);
      QAccessible::updateAccessibility(&event);
    } else if (e.type == QAccessible::TextCaretMoved ||
               e.type == QAccessible::TextSelectionChanged) {
      auto* text = iface->textInterface();
      // The node has no text interface, as its role is neither a text input nor a combo box.
      if (!text) continue;
      int start = -1, end = -1;
      text->selection(0, &start, &end);
      if (e.type == QAccessible::TextCaretMoved) {
        QAccessibleTextCursorEvent event(iface, text->cursorPosition());
        QAccessible::updateAccessibility(&event);
      } else {
        QAccessibleTextSelectionEvent event(iface, start, end);
        QAccessible::updateAccessibility(&event);
      }
    } else if (e.type == QAccessible::StateChanged) {
      // Marks which flags may have changed, not their new values, which the reader fetches from
      // state(). The change doesn't say which flag it was, so all those listed are marked.
      QAccessible::State changed;
      changed.checked = changed.expanded = changed.collapsed = changed.disabled = changed.selected =
          changed.focused = changed.checkStateMixed = true;
      QAccessibleStateChangeEvent event(iface, changed);
      QAccessible::updateAccessibility(&event);
    } else {
      send(iface, e.type);
    }
  }
  return events;
}

}  // namespace fw::platform::detail
