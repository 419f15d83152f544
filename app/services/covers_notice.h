#pragma once
// The notice a page of covers shows when some did not load: it offers to fetch them again and
// then reports how the new attempt goes, from the cover states and the page's retry set. It keeps
// nothing of its own. UI thread.

#include <optional>
#include <string>
#include <vector>

#include "framework/element/element.h"
#include "framework/window/window.h"

namespace velpra::ui::services {

enum class CoversNoticeState { Missing, Fetching, Back, StillMissing };

struct CoversNotice {
  CoversNoticeState state = CoversNoticeState::Missing;
  std::string title;
  std::optional<std::string> description;
};

// What the notice says for the page `name` showing `urls`; none when there is nothing to say.
// A tracked read of the covers' version.
std::optional<CoversNotice> covers_notice(const std::string& name,
                                          const std::vector<std::string>& urls, fw::App& app);

// "{prefix}-{name}".
std::string covers_element_id(std::string_view prefix, std::string_view name);

// The notice as an alert with its buttons; none when there is nothing to say. Building it in
// the all-back state schedules the set's dismissal.
std::optional<fw::AnyElement> render_covers_panel(const std::string& name,
                                                  const std::vector<std::string>& urls,
                                                  fw::Window& window, fw::App& app);

}  // namespace velpra::ui::services
