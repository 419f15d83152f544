/*
 * Turns the cover states a page depends on into a notice, first as text and then as an alert with
 * buttons. Without a retry set the failures among the page's own URLs are counted; with one, the
 * counts cover the set alone, which carries the notice from fetching to back or still missing. A
 * button only changes the covers service, and the tracked reads made while rendering bring the
 * next render, which works out the notice afresh. The alert's element id follows the state, so a
 * change of state also changes the id.
 */
#include "app/services/covers_notice.h"

#include <fmt/core.h>

#include "app/services/covers.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/feedback/alert.h"

namespace velpra::ui::services {
namespace {

vorl::components::Button notice_button(std::string_view prefix, const std::string& name,
                                       std::string label, bool ghost,
                                       vorl::components::ButtonClick click) {
  // The chained setters return the object itself: each chain starts from a temporary.
  vorl::components::Button button =
      vorl::components::new_button(fw::ElementId(covers_element_id(prefix, name)), std::move(label))
          .with_color(vorl::theme::ColorRole::Neutral)
          .with_variant(ghost ? vorl::theme::ColorVariant::Ghost
                              : vorl::theme::ColorVariant::Outline)
          .with_size(vorl::components::ButtonSize::Sm);
  // The icon marks the buttons that fetch again; the ghost button, used for putting the notice
  // off, goes without.
  if (!ghost) button.icon = "i-lucide-rotate-cw";
  return vorl::components::button_on_click(std::move(button), std::move(click));
}

// Fetches again every failed cover of the page's whole list, not only those of the set: the new
// set is exactly the covers failed by then.
vorl::components::Button covers_retry_button(std::string_view prefix, const std::string& name,
                                              std::string label,
                                              const std::vector<std::string>& urls) {
  // The click runs long after this render has returned, so the name and the URLs are captured by
  // value.
  return notice_button(prefix, name, std::move(label), false,
                       [name, urls](const fw::ClickEvent&, fw::Window&, fw::App& a) {
                         retry_failed_covers(name, urls, a);
                       });
}

}  // namespace

std::string covers_element_id(std::string_view prefix, std::string_view name) {
  // "covers-retry" and "library" give "covers-retry-library". The page name keeps the ids of two
  // pages apart, and the window tests look elements up by this form.
  return fmt::format("{}-{}", prefix, name);
}

std::optional<CoversNotice> covers_notice(const std::string& name,
                                          const std::vector<std::string>& urls, fw::App& app) {
  // Whether a retry set exists decides which list is counted below: the page's or the set's.
  auto set = cover_retry_set(name, app);
  if (!set) {
    auto [failed, pending] = count_cover_states(urls, app);
    // Covers still loading for the first time are no reason for a notice, so their count is
    // dropped.
    static_cast<void>(pending);
    if (failed == 0) return std::nullopt;
    return CoversNotice{
        CoversNoticeState::Missing,
        failed == 1 ? std::string("A cover didn't load") : fmt::format("{} covers didn't load", failed),
        "The source didn't send them. Velpra can fetch them all again."};
  }
  std::size_t n = set->size();
  auto [failed, pending] = count_cover_states(*set, app);
  // Pending is tested before failed, so an early failure doesn't end the report while other
  // fetches run. With 4 in the set, 1 failed and 2 pending, the text says 4 - 1 - 2 = 1 of 4 back.
  if (pending > 0) {
    return CoversNotice{CoversNoticeState::Fetching,
                        fmt::format("Fetching {} {}…", n, n == 1 ? "cover" : "covers"),
                        fmt::format("{} of {} back so far", n - failed - pending, n)};
  }
  // Nothing is pending from here on, so the failed count is final for this attempt.
  if (failed == 0) {
    std::string title = n == 1   ? std::string("The cover is back")
                        : n == 2 ? std::string("Both covers are back")
                                 : fmt::format("All {} covers are back", n);
    return CoversNotice{CoversNoticeState::Back, std::move(title), std::nullopt};
  }
  // With 4 of 4 failed none came back, hence "Those covers are still missing"; with 1 of 4 it is
  // "3 of 4 covers came back". A set of one that failed takes the first form, so the second needs
  // no singular.
  std::string title = failed == n ? fmt::format("Those {} are still missing", n == 1 ? "cover" : "covers")
                                  : fmt::format("{} of {} covers came back", n - failed, n);
  return CoversNotice{
      CoversNoticeState::StillMissing, std::move(title),
      "The source still isn't sending the rest. Try again in a moment, or check your connection."};
}

std::optional<fw::AnyElement> render_covers_panel(const std::string& name,
                                                  const std::vector<std::string>& urls,
                                                  fw::Window& window, fw::App& app) {
  auto notice = covers_notice(name, urls, app);
  if (!notice) return std::nullopt;
  std::string_view prefix;
  std::string icon;
  // Both missing states keep this colour; fetching and back replace it.
  auto color = vorl::theme::ColorRole::Warning;
  switch (notice->state) {
    case CoversNoticeState::Missing:
      prefix = "covers-missing";
      icon = "i-lucide-image-off";
      break;
    case CoversNoticeState::Fetching:
      prefix = "covers-fetching";
      icon = "i-lucide-loader-circle";
      color = vorl::theme::ColorRole::Primary;
      break;
    case CoversNoticeState::Back:
      prefix = "covers-back";
      icon = "i-lucide-party-popper";
      color = vorl::theme::ColorRole::Success;
      // Runs at each render in the back state. The set is passed along as it is now because the
      // dismissal compares it later: a newer retry under the same name then stays.
      if (auto set = cover_retry_set(name, app)) dismiss_cover_set(name, *set, app);
      break;
    case CoversNoticeState::StillMissing:
      prefix = "covers-still";
      icon = "i-lucide-cloud-off";
      break;
  }
  vorl::components::Alert alert =
      vorl::components::Alert(fw::ElementId(covers_element_id(prefix, name)), notice->title)
          .with_icon(icon)
          .with_color(color)
          .with_variant(vorl::components::AlertVariant::Subtle);
  alert.description = notice->description;
  // Fetching and back get no button, as there is nothing to choose in them.
  if (notice->state == CoversNoticeState::Missing) {
    alert.actions.push_back(covers_retry_button("covers-retry", name, "Fetch them again", urls));
  } else if (notice->state == CoversNoticeState::StillMissing) {
    alert.actions.push_back(covers_retry_button("covers-retry-again", name, "Try again", urls));
    alert.actions.push_back(notice_button(
        "covers-set-aside", name, "Not now", true,
        [name](const fw::ClickEvent&, fw::Window&, fw::App& a) { set_aside_covers(name, a); }));
  }
  return std::move(alert).render(window, app);
}

}  // namespace velpra::ui::services
