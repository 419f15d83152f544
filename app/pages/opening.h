#pragma once
// The page shown while the reader's series loads: a turning spinner above "Opening the reader",
// read out as a status.

#include <string>
#include <string_view>

#include "framework/app/app.h"
#include "framework/element/element.h"
#include "framework/window/view.h"

namespace velpra::ui::pages {

inline constexpr std::string_view kOpeningLabel = "Opening the reader";

struct Opening {
  std::string label{kOpeningLabel};
  fw::AnyElement render(fw::Window& window, fw::Context<Opening>& cx);
};

fw::AnyView new_opening_page(fw::App& app);

// A column filling its parent with the loading spinner (still when motion is reduced) above
// `label`, centred, exposed as a status named by the label.
fw::AnyElement pending_status(std::string_view id, std::string label, fw::Window& window,
                              fw::App& app);

}  // namespace velpra::ui::pages
