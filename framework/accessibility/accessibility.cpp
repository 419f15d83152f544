/*
 * Turns a flat, ordered list of entries into a tree of accessibility nodes, compares two such
 * trees into a list of changes, passes actions to a node's handler and writes a tree out as text.
 * Nodes lie in one list with each parent before its children, and refer to each other by index;
 * node 0 is the window. Texts lie in a second list, of which a node holds a range that takes in
 * its descendants' texts. Building gives each node a key of path and occurrence, and the
 * comparison matches nodes by that key, so keys must stay stable from one tree to the next.
 */
#include "framework/accessibility/accessibility.h"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace fw::accessibility {
namespace {

// Roles whose own text becomes their name when their properties give none. A role left out, such
// as Group or Dialog, then stays unnamed unless the node is live.
bool named_by_content(Role role) {
  switch (role) {
    case Role::Button:
    case Role::Cell:
    case Role::Checkbox:
    case Role::ColumnHeader:
    case Role::Heading:
    case Role::Label:
    case Role::Link:
    case Role::ListItem:
    case Role::MenuItem:
    case Role::MenuItemCheckbox:
    case Role::MenuItemRadio:
    case Role::Option:
    case Role::RowHeader:
    case Role::Switch:
    case Role::Tab:
    case Role::TreeItem:
    case Role::Status:
    case Role::Alert:
      return true;
    default:
      return false;
  }
}

// The limits and the step count as part of the value, so a slider whose `max` moves is reported
// even while `value_now` stays the same.
bool same_value(const Properties& a, const Properties& b) {
  return a.value == b.value && a.value_text == b.value_text && a.value_now == b.value_now &&
         a.min == b.min && a.max == b.max && a.step == b.step;
}

// Takes whole nodes because focus is kept on the node, not in its properties. A node that gains
// focus therefore gets StateChanged as well as Focused; one that loses it gets StateChanged alone.
bool same_state(const Node& a, const Node& b) {
  const auto& p = a.properties;
  const auto& q = b.properties;
  return a.focused == b.focused && p.checked == q.checked && p.expanded == q.expanded &&
         p.disabled == q.disabled && p.selected == q.selected && p.required == q.required &&
         p.invalid == q.invalid && p.current == q.current &&
         p.multi_selectable == q.multi_selectable && p.focusable == q.focusable &&
         p.modal == q.modal;
}

// The pieces of `now` that `before` did not have (as multisets, in `now`'s order).
std::vector<std::string> added_texts(std::span<const std::string> before,
                                     std::span<const std::string> now) {
  // Counts how often each text occurred before; each match below uses one up. From {"a", "b"} to
  // {"a", "a", "c"} the first "a" is matched and the result is {"a", "c"}.
  std::unordered_map<std::string_view, int> seen;
  for (const auto& t : before) ++seen[t];
  std::vector<std::string> added;
  for (const auto& t : now) {
    auto found = seen.find(t);
    if (found != seen.end() && found->second > 0) {
      --found->second;
    } else {
      added.push_back(t);
    }
  }
  return added;
}

// Compares keys through pointers, so that a map of them copies none.
struct KeyEqual {
  bool operator()(const NodeKey* a, const NodeKey* b) const { return *a == *b; }
};
// Hashes the key, not its address: equal keys from two trees lie at different addresses and must
// still meet.
struct KeyHash {
  std::size_t operator()(const NodeKey* k) const { return std::hash<NodeKey>{}(*k); }
};
struct PathEqual {
  bool operator()(const GlobalElementId* a, const GlobalElementId* b) const {
    // The same object is settled by its address; equal paths held in different places still have
    // to count as one.
    return a == b || *a == *b;
  }
};
struct PathHash {
  std::size_t operator()(const GlobalElementId* id) const { return hash_value(*id); }
};

// Empty texts are passed over before the separator is added, so {"Save", "", "file"} gives "Save
// file" with one space.
std::string join(std::span<const std::string> texts) {
  std::string out;
  for (const auto& t : texts) {
    if (t.empty()) continue;
    if (!out.empty()) out += ' ';
    out += t;
  }
  return out;
}

}  // namespace

Tree build_tree(std::span<const Entry> entries, Size viewport,
                const std::optional<GlobalElementId>& focused, std::string_view title) {
  Tree tree;
  build_tree_into(tree, entries, viewport, focused, title);
  return tree;
}

// Works in two passes: the entries make the nodes and their text ranges, then names are filled in
// from the finished ranges. The result must not depend on what `tree` held before, so a field
// added to the node has to be reset or assigned here too. The paths the entries point to must live
// until the call returns.
void build_tree_into(Tree& tree, std::span<const Entry> entries, Size viewport,
                     const std::optional<GlobalElementId>& focused, std::string_view title) {
  // The nodes and texts already there are assigned over, so that their strings and lists keep
  // their storage; what is left over at the end goes.
  std::size_t nodes_used = 0, texts_used = 0;
  // The reference holds only until the next call, which may grow the list and move the nodes.
  // Children and the text range are cleared here because the code below appends to the one and may
  // leave the other unset.
  auto next_node = [&]() -> Node& {
    if (nodes_used == tree.nodes.size()) tree.nodes.emplace_back();
    Node& node = tree.nodes[nodes_used++];
    node.children.clear();
    node.text_begin = node.text_end = 0;
    return node;
  };
  {
    Node& root = next_node();
    root.key = kRootKey;
    root.role = Role::Window;
    root.name.assign(title);
    root.properties = Properties{};
    root.properties.role = Role::Window;
    root.properties.name = root.name;
    root.bounds = {{0, 0}, viewport};
    root.focused = false;
    root.actions = Actions{};
    // Having no parent is what marks the window; both find_node functions pass over such a node.
    root.parent.reset();
  }
  // The indexes of the nodes still open, outermost first. The bottom one is not popped, so
  // `open.back()` is valid throughout.
  std::vector<std::size_t> open{0};
  auto text_end = [&] { return static_cast<std::uint32_t>(texts_used); };
  // The node each Open record made, for the layers that hang under it (the window otherwise).
  std::vector<std::size_t> node_of_record(entries.size(), 0);
  // Ends the ranges of nodes that got no Close of their own. It starts at 1 because the bottom
  // node is either the window, whose range stays empty, or a layer's parent, whose range has
  // already ended.
  auto close_open = [&] {
    for (std::size_t i = 1; i < open.size(); ++i) tree.nodes[open[i]].text_end = text_end();
  };
  // Elements without ids of their own share their ancestor's path; they are told apart by count.
  // Counted by the entries' own paths, which outlive the count, rather than by copies.
  std::unordered_map<const GlobalElementId*, std::uint32_t, PathHash, PathEqual> occurrences;
  for (std::size_t at = 0; at < entries.size(); ++at) {
    const Entry& e = entries[at];
    switch (e.kind) {
      case Entry::Kind::Open: {
        static const GlobalElementId kNoId;
        const GlobalElementId& id = e.id ? *e.id : kNoId;
        // Taken before next_node raises the count. An index, unlike a reference, stays good while
        // the list grows.
        const std::size_t index = nodes_used;
        Node& node = next_node();
        assign_path(node.key.id, id);  // the node's path of the last tree is mostly this one
        // Entries with the same path get 0, 1, 2 in order, which keeps their keys apart. If the
        // first of three goes, the others become 0 and 1, and the comparison reports 2 as
        // destroyed.
        node.key.occurrence = occurrences[&id]++;
        static const Properties kNone;
        const Properties& properties = e.properties ? *e.properties : kNone;
        node.role = properties.role.value_or(Role::Generic);
        node.properties = properties;
        node.bounds = e.bounds;
        node.actions = e.actions;
        // An element without its own id carries its ancestor's path, so without the `own_id` test
        // it would be marked as focused along with that ancestor.
        node.focused = e.own_id && focused && *focused == id;
        node.parent = open.back();
        // The range is half open: a node opened after 2 texts and closed after 5 holds texts 2, 3
        // and 4.
        node.text_begin = text_end();
        tree.nodes[open.back()].children.push_back(index);
        open.push_back(index);
        node_of_record[at] = index;
        break;
      }
      case Entry::Kind::Layer:
        // What is still open ends here; a parent that is not an earlier Open is the window.
        close_open();
        // The parent becomes the bottom of the stack, so a Close does not pop it and its ended
        // text range does not grow: the layer's texts stay out of its name. An index that points
        // at a record other than an Open finds the 0 it was filled with, the window.
        open = {e.parent && *e.parent < at ? node_of_record[*e.parent] : 0};
        break;
      case Entry::Kind::Text:
        if (texts_used == tree.texts.size()) {
          tree.texts.push_back(e.text);
        } else {
          tree.texts[texts_used] = e.text;
        }
        ++texts_used;
        break;
      case Entry::Kind::Close:
        // A Close with nothing to close is ignored, which keeps the bottom node in place.
        if (open.size() > 1) {
          tree.nodes[open.back()].text_end = text_end();
          open.pop_back();
        }
        break;
    }
  }
  close_open();
  // Cuts off what a larger earlier tree left behind, 3 nodes if it had 12 and this one has 9. This
  // comes before the naming, which must see this tree's nodes only.
  tree.nodes.resize(nodes_used);
  tree.texts.resize(texts_used);
  for (std::size_t i = 1; i < tree.nodes.size(); ++i) {
    Node& node = tree.nodes[i];
    // A name from the properties wins. The text is a fallback put in `name` alone, so
    // `properties.name` still shows what was given.
    node.name = node.properties.name;
    if (node.name.empty() && (named_by_content(node.role) || live_politeness(node) != Live::Off)) {
      node.name = joined_text(tree, node);
    }
  }
}

// Where several nodes share a path, this finds the first opened; the overload that takes a key
// tells them apart. The pointer is into the tree's list and is good until that list changes.
const Node* find_node(const Tree& tree, const GlobalElementId& id) {
  for (const auto& n : tree.nodes) {
    if (n.parent && n.key.id == id) return &n;
  }
  return nullptr;
}

const Node* find_node(const Tree& tree, const NodeKey& key) {
  for (const auto& n : tree.nodes) {
    if (n.parent && n.key == key) return &n;
  }
  return nullptr;
}

// A view into the tree's list, valid while its texts are unchanged. An empty range, or one that
// runs past the list, gives no texts.
std::span<const std::string> subtree_texts(const Tree& tree, const Node& node) {
  if (node.text_begin >= node.text_end || node.text_end > tree.texts.size()) return {};
  return std::span<const std::string>(tree.texts)
      .subspan(node.text_begin, node.text_end - node.text_begin);
}

std::string joined_text(const Tree& tree, const Node& node) {
  return join(subtree_texts(tree, node));
}

// A politeness set in the properties goes before the role's: an Alert set to Polite is Polite. Off
// counts as not set, so an Alert with Off is still Assertive.
Live live_politeness(const Node& node) {
  if (node.properties.live != Live::Off) return node.properties.live;
  if (node.role == Role::Alert) return Live::Assertive;
  if (node.role == Role::Status) return Live::Polite;
  return Live::Off;
}

// Changes come in a fixed order: nodes gone, nodes new, then what changed on nodes in both trees.
// The window itself is not reported as created or destroyed; against an empty `before`, the other
// nodes are all Created.
std::vector<Change> diff_trees(const Tree& before, const Tree& after) {
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // For each node now, where it was (the roots match each other).
  std::vector<std::size_t> was_at(after.nodes.size(), kNone);
  std::vector<bool> kept(before.nodes.size(), false);
  if (!after.nodes.empty() && !before.nodes.empty()) {
    was_at[0] = 0;
    kept[0] = true;
  }
  // Most frames keep every node in its place: compared in order, no key is hashed. Keys are
  // unique within a tree, so equal keys in equal places are the whole match.
  const bool in_place = before.nodes.size() == after.nodes.size() &&
                        std::equal(before.nodes.begin(), before.nodes.end(), after.nodes.begin(),
                                   [](const Node& a, const Node& b) { return a.key == b.key; });
  if (in_place) {
    for (std::size_t i = 1; i < after.nodes.size(); ++i) {
      was_at[i] = i;
      kept[i] = true;
    }
  } else {
    // Needed when nodes were added, removed or moved. The map points at keys inside `before`,
    // which stays unchanged meanwhile.
    std::unordered_map<const NodeKey*, std::size_t, KeyHash, KeyEqual> old_index;
    old_index.reserve(before.nodes.size());
    for (std::size_t i = 1; i < before.nodes.size(); ++i) {
      old_index.emplace(&before.nodes[i].key, i);
    }
    for (std::size_t i = 1; i < after.nodes.size(); ++i) {
      auto found = old_index.find(&after.nodes[i].key);
      if (found == old_index.end()) continue;
      was_at[i] = found->second;
      kept[found->second] = true;
    }
  }
  std::vector<Change> changes;
  // Runs backwards so that children are reported before their parents. The test comes before the
  // decrement: 4 nodes give 3, 2, 1, and an empty list gives none.
  for (std::size_t i = before.nodes.size(); i-- > 1;) {
    if (!kept[i]) changes.push_back({Change::Kind::Destroyed, before.nodes[i].key});
  }
  // Forwards here, so that a parent is reported before its children.
  for (std::size_t i = 1; i < after.nodes.size(); ++i) {
    if (was_at[i] != kNone) continue;
    const Node& n = after.nodes[i];
    changes.push_back({Change::Kind::Created, n.key});
    Live live = live_politeness(n);
    std::string text = joined_text(after, n);
    // A live node that has just appeared is announced with its whole text, since there is no
    // earlier text to compare with.
    if (live != Live::Off && !text.empty()) {
      changes.push_back({Change::Kind::Announcement, n.key, std::move(text), live});
    }
  }
  for (std::size_t i = 0; i < after.nodes.size(); ++i) {
    if (was_at[i] == kNone) continue;
    const Node& n = after.nodes[i];
    const Node& was = before.nodes[was_at[i]];
    auto note = [&](Change::Kind kind) { changes.push_back({kind, n.key}); };
    bool same_children = n.children.size() == was.children.size();
    for (std::size_t k = 0; same_children && k < n.children.size(); ++k) {
      // Children are compared by the place they had before. A new child has `kNone`, which equals
      // no index, so additions show up as well as a changed order.
      same_children = was_at[n.children[k]] == was.children[k];
    }
    if (!same_children) note(Change::Kind::ChildrenChanged);
    if (n.name != was.name) note(Change::Kind::NameChanged);
    if (n.properties.description != was.properties.description) {
      note(Change::Kind::DescriptionChanged);
    }
    if (!same_value(n.properties, was.properties)) note(Change::Kind::ValueChanged);
    if (n.properties.text_selection != was.properties.text_selection) {
      note(Change::Kind::TextSelectionChanged);
    }
    if (!same_state(n, was)) note(Change::Kind::StateChanged);
    if (n.bounds != was.bounds) note(Change::Kind::BoundsChanged);
    if (n.focused && !was.focused) note(Change::Kind::Focused);
    Live live = live_politeness(n);
    // Only announcements follow, so other nodes are done here; a change that concerns all nodes
    // has to be noted above this line.
    if (live == Live::Off) continue;
    auto now_texts = subtree_texts(after, n);
    auto was_texts = subtree_texts(before, was);
    if (std::equal(now_texts.begin(), now_texts.end(), was_texts.begin(), was_texts.end())) {
      continue;
    }
    // Going from {"3 files"} to {"3 files", "done"} announces "done", or "3 files done" when the
    // node is atomic. If texts were only removed, a node that is not atomic yields an empty text
    // and no announcement.
    std::string text =
        n.properties.atomic ? joined_text(after, n) : join(added_texts(was_texts, now_texts));
    if (!text.empty())
      changes.push_back({Change::Kind::Announcement, n.key, std::move(text), live});
  }
  return changes;
}

// False means the handler was not called: there is none, the node is disabled, it does not offer
// this kind, or the value is refused. True says that the handler ran, not what it achieved.
bool perform_action(const Node& node, const Action& action, App& app) {
  const auto& kinds = node.actions.kinds;
  if (!node.actions.handler || node.properties.disabled ||
      std::find(kinds.begin(), kinds.end(), action.kind) == kinds.end()) {
    return false;
  }
  if (action.kind == Action::Kind::SetValue) {
    const auto& p = node.properties;
    // Not-a-number would pass both limit tests, as its comparisons are false, so it is refused
    // first. The limits themselves are allowed: with 0 to 10, 10 passes and 10.5 does not.
    if (!std::isfinite(action.value) || (p.min && action.value < *p.min) ||
        (p.max && action.value > *p.max)) {
      return false;
    }
  }
  (*node.actions.handler)(action, app);
  return true;
}

std::string_view action_name(Action::Kind kind) {
  switch (kind) {
    case Action::Kind::Press:
      return "press";
    case Action::Kind::Increment:
      return "increment";
    case Action::Kind::Decrement:
      return "decrement";
    case Action::Kind::SetValue:
      return "set value";
  }
  // Reached only by a value outside the enumeration. Having no `default` above lets a compiler
  // warn when a new kind is not handled.
  return "press";
}

namespace {

// Writes one line per node, indented two spaces per level, followed by its children's lines.
// Optional properties appear only when set, so a missing word means "not given" rather than false
// or zero.
void describe_node(const Tree& tree, std::size_t index, int depth, std::string& out) {
  const Node& n = tree.nodes[index];
  const Properties& p = n.properties;
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
  out += role_name(n.role);
  if (!n.name.empty()) out += fmt::format(" \"{}\"", n.name);
  if (!p.description.empty()) out += fmt::format(" description=\"{}\"", p.description);
  if (p.value) out += fmt::format(" value=\"{}\"", *p.value);
  if (p.value_text) out += fmt::format(" value-text=\"{}\"", *p.value_text);
  // Shares the word `value` with the text value above; that one is in quotes and this one is a
  // bare number.
  if (p.value_now) out += fmt::format(" value={}", *p.value_now);
  if (p.min) out += fmt::format(" min={}", *p.min);
  if (p.max) out += fmt::format(" max={}", *p.max);
  if (p.step) out += fmt::format(" step={}", *p.step);
  if (!p.placeholder.empty()) out += fmt::format(" placeholder=\"{}\"", p.placeholder);
  if (!p.key_shortcuts.empty()) out += fmt::format(" shortcuts=\"{}\"", p.key_shortcuts);
  if (p.orientation) {
    out += p.orientation == Orientation::Horizontal ? " horizontal" : " vertical";
  }
  if (p.level) out += fmt::format(" level={}", *p.level);
  if (p.position_in_set) out += fmt::format(" position={}", *p.position_in_set);
  // Follows the position, so the second of five reads " position=2 of=5".
  if (p.set_size) out += fmt::format(" of={}", *p.set_size);
  if (p.row_count) out += fmt::format(" rows={}", *p.row_count);
  if (p.column_count) out += fmt::format(" columns={}", *p.column_count);
  if (p.row_index) out += fmt::format(" row={}", *p.row_index);
  if (p.column_index) out += fmt::format(" column={}", *p.column_index);
  if (p.checked) {
    out += *p.checked == Toggle::True    ? " checked"
           : *p.checked == Toggle::Mixed ? " checked=mixed"
                                         : " checked=false";
  }
  // Unset prints neither word, which tells a node that has no such state from one that is
  // collapsed.
  if (p.expanded) out += *p.expanded ? " expanded" : " collapsed";
  const std::pair<bool, const char*> flags[] = {
      {p.disabled, "disabled"},   {p.selected, "selected"},
      {p.required, "required"},   {p.invalid, "invalid"},
      {p.current, "current"},     {p.multi_selectable, "multi-selectable"},
      {p.focusable, "focusable"}, {p.modal, "modal"},
      {n.focused, "focused"},     {p.atomic, "atomic"},
  };
  for (const auto& [on, name] : flags) {
    if (on) out += fmt::format(" {}", name);
  }
  if (p.live == Live::Polite) out += " live=polite";
  if (p.live == Live::Assertive) out += " live=assertive";
  out += '\n';
  // Ends because a child's index is greater than its parent's, so the children cannot lead back to
  // a node above.
  for (std::size_t c : n.children) describe_node(tree, c, depth + 1, out);
}

}  // namespace

// A tree without nodes gives an empty string; otherwise the text starts at the window.
std::string describe(const Tree& tree) {
  std::string out;
  if (!tree.nodes.empty()) describe_node(tree, 0, 0, out);
  return out;
}

std::string_view role_name(Role role) {
  switch (role) {
    case Role::Generic:
      return "generic";
    case Role::Window:
      return "window";
    case Role::Alert:
      return "alert";
    case Role::Button:
      return "button";
    case Role::Cell:
      return "cell";
    case Role::Checkbox:
      return "checkbox";
    case Role::ColumnHeader:
      return "column header";
    case Role::ComboBox:
      return "combo box";
    case Role::Dialog:
      return "dialog";
    case Role::Figure:
      return "figure";
    case Role::Group:
      return "group";
    case Role::Heading:
      return "heading";
    case Role::Image:
      return "image";
    case Role::Label:
      return "label";
    case Role::Link:
      return "link";
    case Role::List:
      return "list";
    case Role::ListBox:
      return "list box";
    case Role::ListItem:
      return "list item";
    case Role::Menu:
      return "menu";
    case Role::MenuItem:
      return "menu item";
    case Role::MenuItemCheckbox:
      return "menu item checkbox";
    case Role::MenuItemRadio:
      return "menu item radio";
    case Role::Navigation:
      return "navigation";
    case Role::Note:
      return "note";
    case Role::Option:
      return "option";
    case Role::ProgressBar:
      return "progress bar";
    case Role::Region:
      return "region";
    case Role::Row:
      return "row";
    case Role::RowHeader:
      return "row header";
    case Role::Separator:
      return "separator";
    case Role::Slider:
      return "slider";
    case Role::Splitter:
      return "splitter";
    case Role::Status:
      return "status";
    case Role::Switch:
      return "switch";
    case Role::Tab:
      return "tab";
    case Role::TabList:
      return "tab list";
    case Role::Table:
      return "table";
    case Role::TextInput:
      return "text input";
    case Role::Toolbar:
      return "toolbar";
    case Role::Tree:
      return "tree";
    case Role::TreeItem:
      return "tree item";
  }
  // As in action_name, only for a value outside the enumeration; a new role needs its own case
  // above, or it reads as "generic".
  return "generic";
}

}  // namespace fw::accessibility
