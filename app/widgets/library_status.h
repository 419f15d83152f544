#pragma once
// The colour a library status wears in badges and menus, the same on every page.

#include "src/records/library_status.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::widgets {

inline vorl::theme::ColorRole library_status_role(records::LibraryStatus status) {
  using vorl::theme::ColorRole;
  switch (status) {
    case records::LibraryStatus::Reading:
      return ColorRole::Info;
    case records::LibraryStatus::Planned:
      return ColorRole::Neutral;
    case records::LibraryStatus::Completed:
      return ColorRole::Success;
    case records::LibraryStatus::OnHold:
      return ColorRole::Warning;
    case records::LibraryStatus::Dropped:
      return ColorRole::Error;
  }
  return ColorRole::Neutral;
}

}  // namespace velpra::ui::widgets
