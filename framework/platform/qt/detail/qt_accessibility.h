#pragma once
// A window's accessibility tree as Qt accessibility objects (which Qt serves over AT-SPI on Linux):
// the QWindow's interface is the tree's root, and each node gets an interface that lives while
// its node does (same key from frame to frame). Each new tree is compared with the last one and the
// changes are sent as Qt accessibility events. UI thread only.
//
// Qt 6.4 has no live regions: a live node is a status bar (an alert an alert message) whose name
// is its text, so an announcement is a name change. It has no states for invalid, required or
// current, no heading or tree levels and no position in a set; those stay in our tree only.
//
// A table answers Qt's table interface from the rows and cells below it: counts and indices where
// the nodes give them (a long table draws only some of its rows), else counted. A splitter's
// position is its value.

#include <QAccessible>
#include <QPointer>
#include <QWindow>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "framework/accessibility/accessibility.h"

namespace fw::platform::detail {

// An event sent to Qt, and the node it is about.
struct AccessibilityEvent {
  QAccessible::Event type;
  accessibility::NodeKey node;
  friend bool operator==(const AccessibilityEvent&, const AccessibilityEvent&) = default;
};

class AccessibilityBridge {
 public:
  explicit AccessibilityBridge(QWindow* window);
  ~AccessibilityBridge();
  AccessibilityBridge(const AccessibilityBridge&) = delete;
  AccessibilityBridge& operator=(const AccessibilityBridge&) = delete;

  // Takes the tree of a new frame and sends the events of what changed (Qt passes them on only
  // while a reader listens); returns them in the order sent.
  std::vector<AccessibilityEvent> update(const accessibility::Tree& tree);

  // Where actions of assistive technology go (press, increment, decrement, set value).
  void set_action_handler(
      std::function<bool(const accessibility::NodeKey&, const accessibility::Action&)> handler) {
    act_ = std::move(handler);
  }
  bool perform(const accessibility::NodeKey& key, const accessibility::Action& action) const {
    return act_ && act_(key, action);
  }

  const accessibility::Tree& tree() const { return tree_; }
  QWindow* window() const { return window_; }

  // The interface of the node at `index` (0: the window's).
  QAccessibleInterface* interface_at(std::size_t index);
  // The node's index in the current tree, while it is there.
  std::optional<std::size_t> index_of(const accessibility::NodeKey& key) const;

 private:
  QPointer<QWindow> window_;
  accessibility::Tree tree_;
  std::unordered_map<accessibility::NodeKey, std::size_t> index_;
  std::unordered_map<accessibility::NodeKey, QAccessible::Id> ids_;
  std::function<bool(const accessibility::NodeKey&, const accessibility::Action&)> act_;
};

// Qt's role for a node.
QAccessible::Role qt_role(const accessibility::Node& node);
// Qt's states for a node.
QAccessible::State qt_state(const accessibility::Node& node);

}  // namespace fw::platform::detail
