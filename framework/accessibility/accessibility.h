#pragma once
// What assistive technology sees of a window: a tree of nodes, one per element that declares
// accessibility properties (a role, a name, states…), built from the last drawn frame. Elements
// without properties are transparent: their nodes' children hang under the nearest ancestor node.
// A display-none subtree is not prepainted, so it has no nodes. Text elements give their text to
// the nearest node, which is how a button or a live region without a given name is named.
//
// The platform bridge (Qt's accessibility over AT-SPI on Linux) presents the tree and turns the
// changes between two trees (`diff_trees`) into its events.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/element/element_id.h"
#include "framework/geometry/geometry.h"

namespace fw {
class App;
}  // namespace fw

namespace fw::accessibility {

enum class Role : std::uint8_t {
  Generic,  // properties without a role: a plain node
  Window,   // the tree's root
  Alert,
  Button,
  Cell,  // a table's body or footer cell
  Checkbox,
  ColumnHeader,
  ComboBox,
  Dialog,
  Figure,
  Group,
  Heading,
  Image,
  Label,
  Link,
  List,
  ListBox,
  ListItem,
  Menu,
  MenuItem,
  MenuItemCheckbox,
  MenuItemRadio,
  Navigation,
  Note,
  Option,
  ProgressBar,
  Region,
  Row,  // a table's row, the header row included
  RowHeader,
  Separator,
  Slider,
  Splitter,  // a separator the user moves (a resize handle): focusable, with a value
  Status,
  Switch,
  Tab,
  TabList,
  Table,
  TextInput,
  Toolbar,
  Tree,
  TreeItem,
};

// A check box's or switch's state; a toggle button's pressed state.
enum class Toggle : std::uint8_t { False, True, Mixed };

// How changes in a live region are announced: not at all, when the reader is idle, at once.
enum class Live : std::uint8_t { Off, Polite, Assertive };

enum class Orientation : std::uint8_t { Horizontal, Vertical };

// A text input's selection in UTF-16 code units of its value: where it began and where the caret
// is (the same offset when nothing is selected).
struct TextSelection {
  std::uint32_t anchor = 0;
  std::uint32_t caret = 0;
  friend bool operator==(const TextSelection&, const TextSelection&) = default;
};

// The properties an element declares. Empty texts and absent values are not exposed.
struct Properties {
  std::optional<Role> role;
  std::string name;  // empty: named by its text, for the roles that take their name from content
  std::string description;
  std::optional<std::string> value;       // a link's target, an input's text (bullets if hidden)
  std::optional<std::string> value_text;  // the value as read out ("42%")
  std::optional<double> value_now, min, max, step;  // range controls, separators, progress
  std::optional<TextSelection> text_selection;      // none: the input does not say
  std::string placeholder;
  std::string key_shortcuts;  // "Ctrl+K"
  std::optional<Orientation> orientation;
  std::optional<int> level;                      // heading or tree-item level, from 1
  std::optional<int> position_in_set, set_size;  // from 1
  // A table's rows and columns (the header row counted); a row's or cell's place in it, from 1.
  std::optional<int> row_count, column_count;
  std::optional<int> row_index, column_index;
  std::optional<Toggle> checked;
  std::optional<bool> expanded;  // none: neither expandable nor collapsed
  bool disabled = false;
  bool selected = false;
  bool required = false;
  bool invalid = false;
  bool current = false;  // the current item of a set (page, step, location)
  bool multi_selectable = false;
  bool focusable = false;
  bool modal = false;
  Live live = Live::Off;  // an Alert is Assertive and a Status Polite unless set
  bool atomic = false;    // announce the whole region, not only what was added
  friend bool operator==(const Properties&, const Properties&) = default;
};

// What assistive technology asks of an element: press it, step its value up or down, or set its
// value to a number.
struct Action {
  enum class Kind : std::uint8_t { Press, Increment, Decrement, SetValue };
  Kind kind = Kind::Press;
  double value = 0;  // SetValue
  friend bool operator==(const Action&, const Action&) = default;
};

// The element's answer to an action, run inside an update of the app.
using ActionHandler = std::function<void(const Action&, App&)>;

// The actions an element offers and the handler that performs them.
struct Actions {
  std::vector<Action::Kind> kinds;
  std::shared_ptr<const ActionHandler> handler;
  friend bool operator==(const Actions&, const Actions&) = default;
};

// One record of a frame, in prepaint order: a node opens (with its properties and laid-out bounds
// in window coordinates), text is added to the open nodes, the node closes. A frame's records are
// balanced. A deferred layer (a popover, a menu) starts with a Layer record: its nodes hang under
// the node that was open where it was deferred, not where its records fall; its text is not
// part of that node's text (a button is not named by its menu).
struct Entry {
  enum class Kind : std::uint8_t { Open, Text, Close, Layer };
  Kind kind = Kind::Open;
  // Of the element (Open): the window's shared copy of its path, which its listeners hold too.
  std::shared_ptr<const GlobalElementId> id;
  bool own_id = false;  // the element has an id of its own (else `id` is its ancestor's)
  // Open: boxed, so that the records of a frame (most are closes and texts) stay small, and an
  // element's properties come in without a copy. Shared with the frames that replay the record.
  std::shared_ptr<const Properties> properties;
  Bounds bounds;
  std::string text;  // Text
  Actions actions;   // Open
  // Layer: the index of the Open record the layer's nodes hang under; none for the window.
  std::optional<std::size_t> parent = std::nullopt;
};

// Names a node across frames: its element's global id and the how-manieth node under that id it
// is in the frame (elements without an id of their own share their ancestor's).
struct NodeKey {
  GlobalElementId id;
  std::uint32_t occurrence = 0;
  friend bool operator==(const NodeKey&, const NodeKey&) = default;
};

// The window's own node.
inline const NodeKey kRootKey{{}, 0xffffffffu};

struct Node {
  NodeKey key;
  Role role = Role::Generic;
  std::string name;  // the given name, else the text for roles named by content
  Properties properties;
  // The text of the subtree, child nodes' included (those of deferred layers not): `Tree::texts`
  // from begin to end.
  std::uint32_t text_begin = 0, text_end = 0;
  Bounds bounds;  // window coordinates, with transforms applied
  bool focused = false;
  Actions actions;
  std::optional<std::size_t> parent;  // index; none for the root
  std::vector<std::size_t> children;  // indices, in order
  friend bool operator==(const Node&, const Node&) = default;
};

// Nodes in drawing order (deferred layers' last); nodes[0] is the window. The texts of the frame,
// in order.
struct Tree {
  std::vector<Node> nodes;
  std::vector<std::string> texts;
  friend bool operator==(const Tree&, const Tree&) = default;
};

// The tree of a frame's records under a window root of `viewport` size named `title`; the node of
// the element with global id `focused` (an element with an id of its own) is marked focused.
// Unbalanced records (a close without an open) are ignored; open nodes at the end are closed.
Tree build_tree(std::span<const Entry> entries, Size viewport,
                const std::optional<GlobalElementId>& focused = std::nullopt,
                std::string_view title = {});
// The same tree, built over `tree` (the last frame's, say) so that its storage serves again.
void build_tree_into(Tree& tree, std::span<const Entry> entries, Size viewport,
                     const std::optional<GlobalElementId>& focused = std::nullopt,
                     std::string_view title = {});

// The node of the element with this global id (its first, when it has several); null if none.
const Node* find_node(const Tree& tree, const GlobalElementId& id);
// The node with this key; null if none.
const Node* find_node(const Tree& tree, const NodeKey& key);

// The texts of the node's subtree, in order.
std::span<const std::string> subtree_texts(const Tree& tree, const Node& node);
// The subtree's text joined by single spaces.
std::string joined_text(const Tree& tree, const Node& node);

// The politeness in force: the declared one, else Assertive for alerts and Polite for status.
Live live_politeness(const Node& node);

// What changed from `before` to `after`, for the platform's events.
struct Change {
  enum class Kind : std::uint8_t {
    Created,          // a node that was not there
    Destroyed,        // a node that is gone
    ChildrenChanged,  // a node whose children are others
    NameChanged,
    DescriptionChanged,
    ValueChanged,          // value, value text or the numeric value
    TextSelectionChanged,  // a text input's caret or selection
    StateChanged,          // a state flag, checked or expanded
    BoundsChanged,
    Focused,       // the node that has the keyboard focus now
    Announcement,  // a live region's new text, to read out
  };
  Kind kind = Kind::Created;
  NodeKey node;
  std::string text;             // Announcement: what to read out
  Live politeness = Live::Off;  // Announcement
  friend bool operator==(const Change&, const Change&) = default;
};

// Destroyed nodes come first (last first, so children before their parents), then created ones
// in document order, then the changes of nodes in both trees in document order. A live region
// announces, when its text changes, the whole text if atomic and otherwise the pieces that are
// new; a region that appears with text announces it. A node keeps its key while its element keeps
// its id; nodes of elements without ids are told apart by order, so an insertion before them gives
// them new keys.
std::vector<Change> diff_trees(const Tree& before, const Tree& after);

// Runs `action` on the node's element when it offers it and is not disabled: true when the
// handler ran. A value to set must be a finite number within the node's min and max where it has
// them; else nothing runs.
bool perform_action(const Node& node, const Action& action, App& app);

// "press", "increment", "decrement", "set value".
std::string_view action_name(Action::Kind kind);

// The tree as text, a node a line, indented two spaces a level: its role, its name in quotes,
// then what it has of description, value, numbers, placeholder, shortcuts, level, position,
// checked, expanded, states and liveness, e.g.
//   slider "Zoom" value=1.5 min=0.5 max=4 focused
// (tests and the inspector).
std::string describe(const Tree& tree);

// "button", "text input"… (tests and the inspector).
std::string_view role_name(Role role);

}  // namespace fw::accessibility

template <>
struct std::hash<fw::accessibility::NodeKey> {
  std::size_t operator()(const fw::accessibility::NodeKey& k) const {
    return fw::hash_value(k.id) * 31 + k.occurrence;
  }
};
