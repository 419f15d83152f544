#include "app/shell/stand_in_band.h"

#include <fmt/format.h>

#include "app/shell/tab_bar.h"
#include "ui-library/components/feedback/alert.h"

namespace velpra::ui::shell {

StandInText stand_in_text(const start::LibraryStandIn& stand_in) {
  // This case comes first because both texts below dereference `file`.
  if (!stand_in.file) {
    return {"Your library can't be kept",
            fmt::format("Velpra found no folder to keep it in ({}), so it runs on an empty library "
                        "in memory. Nothing you add or change is kept after you quit.",
                        stand_in.error)};
  }
  // Tested before the general case, which would otherwise report a locked file as one that can't
  // be opened.
  if (stand_in.locked) {
    return {"Your library is in use by another program",
            fmt::format("Another program kept {} locked ({}), so Velpra runs on an empty library "
                        "in memory. Nothing you add or change is kept after you quit; quit the "
                        "other program and start Velpra again to have your library back.",
                        stand_in.file->string(), stand_in.error)};
  }
  return {"Your library couldn't be opened",
          fmt::format("Velpra couldn't open {} ({}), so it runs on an empty library in memory. "
                      "Nothing you add or change is kept after you quit; the file stays as it is.",
                      stand_in.file->string(), stand_in.error)};
}

fw::AnyElement render_stand_in_band(fw::Window& window, fw::App& app) {
  const auto* stand_in = start::library_stand_in(app);
  if (stand_in == nullptr) return {};
  auto text = stand_in_text(*stand_in);
  // No close button: it stays true for the whole run, on every page.
  auto alert = vorl::components::Alert(fw::ElementId("library-stand-in"), std::move(text.title))
                   .with_description(std::move(text.description))
                   .with_icon("i-lucide-circle-alert")
                   .with_color(vorl::theme::ColorRole::Error)
                   .with_variant(vorl::components::AlertVariant::Subtle);
  return shell_notice_row("library-stand-in-row", std::move(alert).render(window, app));
}

}  // namespace velpra::ui::shell
