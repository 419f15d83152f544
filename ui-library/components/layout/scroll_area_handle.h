#pragma once
// The handle through which an owner reads and sets a scroll area's position and asks it to bring
// an item into view. Copies share one set of cells. UI thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "framework/window/focus.h"
#include "framework/window/scroll.h"
#include "framework/window/window.h"

namespace vorl::components {

struct ScrollArea;

enum class ScrollAlign : std::uint8_t { Start = 0, Center = 1, End = 2, Auto = 3 };

// Shared cells: copies share them.
class ScrollAreaHandle {
 public:
  ScrollAreaHandle() : cells_(std::make_shared<Cells>()) {}

  // A copy sharing the position.
  fw::ScrollHandle scroll_handle() const { return cells_->scroll; }
  // Asks for `index` to be brought into view; the next virtualised render takes the request (a
  // newer one replaces it). `window` redraws the view that rendered the area last.
  void scroll_to_item(std::size_t index, ScrollAlign align, fw::Window& window) const;
  std::optional<std::pair<std::size_t, ScrollAlign>> pending_scroll() const {
    return cells_->pending;
  }
  std::optional<fw::EntityId> owner_view() const { return cells_->owner_view; }
  // Whether the area has asked for one more frame because it had items but no laid-out size.
  bool frame_requested() const { return cells_->frame_requested; }
  bool horizontal() const { return cells_->horizontal; }
  // The focus handle of the area that scrolls by itself, as it rendered last.
  std::optional<fw::FocusHandle> focus() const { return cells_->focus; }

  friend bool operator==(const ScrollAreaHandle& a, const ScrollAreaHandle& b) {
    return a.cells_ == b.cells_;
  }

 private:
  friend struct ScrollArea;
  struct Cells {
    fw::ScrollHandle scroll;
    std::optional<std::pair<std::size_t, ScrollAlign>> pending;
    bool frame_requested = false;
    std::optional<fw::EntityId> owner_view;
    bool horizontal = false;
    std::optional<fw::FocusHandle> focus;
  };
  std::shared_ptr<Cells> cells_;
};

}  // namespace vorl::components
