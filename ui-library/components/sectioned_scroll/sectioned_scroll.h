#pragma once
// `SectionedScroll`: the vertical scroller of every page. It stacks section views in a scroll
// area, measures each section's height, builds in full only the sections near the viewport (and
// the focused one with its neighbours) and replaces the others by blocks of their measured
// heights. A section not measured yet is always built, and adds only the gap to the offsets of
// those after it; before the scroll is laid out, and while the accessibility tree is built, every
// section is. A replaced section's element states are taken out of the window and put back when
// it is built again, so its text fields and inner scroll positions survive. The content width is
// measured too and handed to the sections builder on the next frame. UI thread.

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "framework/app/app.h"
#include "framework/element/element.h"
#include "framework/element/element_id.h"
#include "framework/style/style.h"
#include "framework/window/focus.h"
#include "framework/window/view.h"
#include "framework/window/window.h"
#include "ui-library/components/files/fs/dir_entry.h"
#include "ui-library/components/layout/scroll_area.h"

namespace vorl::components {

// Builds the section views from the content width measured on an earlier frame (none at first).
using SectionsBuilder = std::function<std::vector<fw::AnyView>(
    const fw::ElementId& id, std::optional<float> width, fw::Window&, fw::App&)>;

// What a sectioned scroll shows: a fixed list of section views, or a builder of them.
using SectionSource =
    std::variant<std::vector<fw::AnyView>, std::shared_ptr<const SectionsBuilder>>;

struct SectionedScroll {
  fw::ElementId id;
  fw::StyleRefinement style;  // the scroll area's
  SectionSource sections;
  std::optional<float> gap;
  std::optional<ScrollAreaHandle> handle;
  float overscan = 600;

  explicit SectionedScroll(fw::ElementId scroll_id) : id(std::move(scroll_id)) {}
  SectionedScroll&& views(std::vector<fw::AnyView> list) && {
    return (sections = std::move(list), std::move(*this));
  }
  SectionedScroll&& builder(SectionsBuilder f) && {
    sections = std::make_shared<const SectionsBuilder>(std::move(f));
    return std::move(*this);
  }
  SectionedScroll&& with_gap(float px) && { return (gap = px, std::move(*this)); }
  SectionedScroll&& with_handle(ScrollAreaHandle h) && {
    return (handle = std::move(h), std::move(*this));
  }
  SectionedScroll&& with_overscan(float px) && { return (overscan = px, std::move(*this)); }

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

// A view showing one section (or page part) that reports its laid-out size: `on_measure` answers
// whether the stored value changed, and then `notify` is notified.
struct Measured {
  fw::AnyView content;
  std::function<bool(float width, float height)> on_measure = [](float, float) { return false; };
  std::optional<fw::EntityId> notify;
  fw::AnyElement render(fw::Window& window, fw::Context<Measured>& cx);
};

// The block a section is shown in: full width, a column, not flexing; the measured view inside
// is cached in a box of `height` when the height is known, else it takes its content's height.
fw::Div section_wrapper(const fw::Entity<Measured>& measured, std::optional<float> height);

// After layout: stores the first child's height in `cell`; an empty list leaves it.
void capture_first_child_height(const std::vector<fw::Bounds>& children,
                                const std::shared_ptr<float>& cell);

// Folders always pass; with `folders_only` nothing else does; otherwise an empty query passes
// everything and a query passes the names (lower-cased in full Unicode) that contain it.
std::function<bool(const DirEntry&)> explorer_entry_filter(std::string query, bool folders_only);

}  // namespace vorl::components
