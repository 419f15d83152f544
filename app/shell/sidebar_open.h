#pragma once
// Whether the sidebar drawer of narrow windows is open: one app-wide flag that the shell's
// dashboard, the page navbar's menu button and the tab bar's More entry read and write.

#include "framework/app/app.h"
#include "ui-library/use/global_signal.h"

namespace velpra::ui::shell {

struct SidebarOpen {
  using Value = bool;
  static bool initial() { return false; }
};

inline vorl::use::Signal<bool> sidebar_open(fw::App& app) {
  return vorl::use::global_signal<SidebarOpen>(app);
}

}  // namespace velpra::ui::shell
