#pragma once
// What the pages' states are made of besides their queries: a list's state between frames, and a
// handle on one kind of database write. UI thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "app/data/mutations.h"
#include "framework/window/scroll.h"
#include "ui-library/query/mutation.h"
#include "ui-library/use/signal.h"

namespace fw {
class App;
}

namespace velpra::ui::pages {

// The scroll position a list area shares with its page, and a version the page moves on when
// the list's content changes, so that what reads it draws again.
struct PageListState {
  fw::ScrollHandle scroll;
  vorl::use::Signal<std::uint64_t> version;
};

// A list state at the top of its list, version 0.
PageListState create_page_signal(fw::App& app);

// A page's handle on one kind of database write: a run that succeeds tells the sync services;
// after either outcome every "db" query goes stale.
template <class V>
using WriteHandle = data::WriteMutation<V>;

}  // namespace velpra::ui::pages
