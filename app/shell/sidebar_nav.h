#pragma once
// What the shell's sidebar draws in its three slots: the header (logo, and "Velpra" while
// expanded), the body (the page links with their count badges, a view of its own that measures
// its content height for the shell) and the footer (the incognito button and the version line).
// While the sidebar's width moves, the body and footer slide a few px by the collapse progress.
// UI thread only.

#include <cstdint>
#include <span>

#include "framework/app/app.h"
#include "framework/element/element.h"
#include "framework/geometry/geometry.h"
#include "framework/window/window.h"
#include "ui-library/use/signal.h"

namespace velpra::ui::shell {

// The sidebar's body view: draws the link lists and writes their height to `content_height`
// when it changes.
struct SidebarNav {
  vorl::use::Signal<float> content_height;
  std::uint64_t active_downloads = 0;
  std::uint32_t unseen_updates = 0;
  float slide = 0;
  bool collapsed = false;

  fw::AnyElement render(fw::Window& window, fw::Context<SidebarNav>& cx);
};

fw::Entity<SidebarNav> new_sidebar_nav(fw::App& app);

// Stores the props; asks for a new render only when one differs (the slide compared exactly).
void set_sidebar_nav_props(const fw::Entity<SidebarNav>& nav, bool collapsed, float slide,
                           std::uint64_t active_downloads, std::uint32_t unseen_updates,
                           fw::App& app);

// The column of the two link lists ("links" with eight pages, "links-secondary" with Settings at
// the bottom); Updates and Downloads carry their count as a badge when it is not 0.
fw::AnyElement sidebar_nav_links(bool collapsed, float slide, std::uint64_t active_downloads,
                                 std::uint32_t unseen_updates, bool touch, fw::Window& window,
                                 fw::App& app);

// The layout callback of the link lists: their height from the groups' bounds (their heights plus
// one gap, the first two groups' distance, between each two; 0 without groups), written to
// `height` when it differs from the value there (a NaN always differs).
void measure_sidebar_rows(std::span<const fw::Bounds> children,
                          const vorl::use::Signal<float>& height, fw::App& app);

fw::AnyElement sidebar_header(bool collapsed, fw::Window& window, fw::App& app);

// In the drawer the lists are built directly (no slide, no measuring); inline the view draws them.
fw::AnyElement sidebar_body(const fw::Entity<SidebarNav>& nav, bool collapsed, bool in_menu,
                            float slide, std::uint64_t active_downloads,
                            std::uint32_t unseen_updates, fw::Window& window, fw::App& app);

// The incognito button (reads the setting tracked) and the "app-version" line.
fw::AnyElement sidebar_footer(bool collapsed, float slide, fw::Window& window, fw::App& app);

}  // namespace velpra::ui::shell
