#pragma once
// The view a route shows when it has nothing to build, such as a view asked for after its window's
// router went away: an element that draws nothing. UI thread only.

#include <string_view>

#include "framework/app/app.h"
#include "framework/element/element.h"
#include "framework/window/view.h"

namespace vorl::router::tree {

struct Empty {
  // The name views and failure texts know the router's empty view by.
  static constexpr std::string_view kTypeName = "vorl_router::tree::Empty";
  fw::AnyElement render(fw::Window& window, fw::Context<Empty>& cx);
};

// A new entity of the empty view.
fw::AnyView new_empty_view(fw::App& app);

}  // namespace vorl::router::tree
