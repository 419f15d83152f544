/*
 * Makes a list's scroll handle and its version signal, the latter created in `app`.
 */
#include "app/pages/page_state.h"

namespace velpra::ui::pages {

PageListState create_page_signal(fw::App& app) {
  return PageListState{fw::ScrollHandle(), vorl::use::Signal<std::uint64_t>(0, app)};
}

}  // namespace velpra::ui::pages
