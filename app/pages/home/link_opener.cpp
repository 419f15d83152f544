/*
 * Turns the pasted text into a page change. `open_link` parses the box and either stores a
 * message, navigates at once, or starts a detached lookup for a chapter id that came without its
 * series. That lookup returns to the opener through `finish_link_lookup`, so both paths end in
 * `opener_navigate` or in `error`. The form draws `error` and `busy`, which is why each change to
 * them is followed by `notify`.
 */
#include "app/pages/home/link_opener.h"

#include <utility>

#include "app/links/pasted_link.h"
#include "app/routes/route_query.h"
#include "app/settings/persisted.h"
#include "framework/element/div.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/feedback/alert.h"
#include "ui-library/components/input/input.h"
#include "ui-library/router/router.h"

namespace velpra::ui::pages::home {
namespace {

// Empties the box before trying the router, so the text goes even when the router no longer exists
// and nothing is navigated. The location is pushed, so Back returns to the page with the form.
void opener_navigate(LinkOpener& opener, const vorl::router::Location& location,
                     fw::Context<LinkOpener>& cx) {
  vorl::components::update_input_text(opener.input, cx.app(), "");
  if (auto router = opener.router.lock()) {
    router->navigate(location, vorl::router::HistoryMode::push(), cx.app());
  }
}

// Returns a copy, so the caller's text stays as it was when `opener_navigate` empties the box.
std::string opener_text(const LinkOpener& opener, fw::App& app) {
  return std::string(*opener.input.read(app).text);
}

// Applies one lookup's answer; each lookup applies its own, a second one started meanwhile
// included.
void finish_link_lookup(LinkOpener& opener, links::LinkRoute result, fw::Context<LinkOpener>& cx) {
  // Cleared ahead of the branch, so that a failed lookup stops the button's loading state as well
  // as a successful one.
  opener.busy = false;
  if (result) {
    opener_navigate(opener, *result, cx);
  } else {
    // The box keeps its text here, so the user can correct the link or try it again.
    opener.error = result.error();
  }
  cx.notify();
}

// Dropped when the opener is gone by the time the lookup ends.
fw::Task<void> lookup_link_chapter(fw::WeakEntity<LinkOpener> self, fw::AsyncApp app,
                                   fw::Task<links::LinkRoute> lookup) {
  // The parameters are taken by value, so the coroutine owns the weak handle and the app handle
  // while it is suspended.
  links::LinkRoute result = co_await std::move(lookup);
  static_cast<void>(self.update(app, [&](LinkOpener& opener, fw::Context<LinkOpener>& cx) {
    finish_link_lookup(opener, std::move(result), cx);
  }));
}

}  // namespace

fw::Entity<LinkOpener> new_link_input(std::weak_ptr<vorl::router::RouterState> router,
                                      fw::App& app, LinkLookup lookup) {
  // The default argument is an empty function, which tests false. The fallback captures nothing
  // and finds the services through the app passed at each call.
  if (!lookup) {
    lookup = [](std::string chapter_id, fw::App& a) {
      return links::resolve_link_route(start::app_services(a), std::move(chapter_id));
    };
  }
  auto input = vorl::components::new_input_state_with_str(app, kLinkPlaceholder);
  return app.new_entity<LinkOpener>(
      LinkOpener{std::nullopt, std::move(router), std::move(input), false, std::move(lookup)});
}

void open_link(const fw::Entity<LinkOpener>& opener, fw::App& app) {
  opener.update(app, [&](LinkOpener& state, fw::Context<LinkOpener>& cx) {
    const std::string text = opener_text(state, app);
    const bool adult = ui::settings::persisted_adult_content(app).get_untracked(app);
    // Reset before parsing, so an old message does not stay beside a link that opens or is being
    // looked up.
    state.error.reset();
    const links::PastedLink link = links::parse_pasted_link(text, adult);
    if (const auto* failure = std::get_if<links::PastedLinkError>(&link)) {
      state.error = failure->message;
    } else if (const auto* series = std::get_if<links::PastedSeries>(&link)) {
      opener_navigate(state, series_route_path(series->source, series->series), cx);
    } else if (const auto* chapter = std::get_if<links::PastedChapter>(&link)) {
      opener_navigate(
          state, reader_route_path(chapter->source, chapter->series, chapter->chapter, chapter->page),
          cx);
    } else {
      // The last alternative is taken without a test: `std::get` throws if `PastedLink` gains
      // another kind that has no branch above.
      const auto& bare = std::get<links::PastedMangaDexChapter>(link);
      state.busy = true;
      auto lookup = state.lookup(bare.chapter_id, app);
      // The lambda is `mutable` because it moves its captured task out. It is not a coroutine
      // itself: it hands everything by value to one, which then needs none of the captures.
      // Detaching lets the work go on after this function returns.
      cx.spawn([lookup = std::move(lookup)](fw::WeakEntity<LinkOpener> self,
                                            fw::AsyncApp async) mutable {
          return lookup_link_chapter(std::move(self), std::move(async), std::move(lookup));
        }).detach();
    }
    cx.notify();
  });
}

fw::AnyElement LinkOpener::render(fw::Window& window, fw::Context<LinkOpener>& cx) {
  fw::App& app = cx.app();
  const fw::WeakEntity<LinkOpener> weak = cx.weak_entity();
  // Both the button and the Enter key use this closure. It holds a weak handle, so the handlers do
  // not keep the opener alive.
  auto submit = [weak](fw::App& a) {
    if (auto alive = weak.upgrade()) open_link(*alive, a);
  };
  auto box = vorl::components::new_input(fw::ElementId("link"), input)
                 .with_leading_icon("i-lucide-link")
                 .with_aria_label("Series or chapter link")
                 .with_full_width(true)
                 .render(window, app);
  auto button = vorl::components::button_on_click(
                    vorl::components::new_button(fw::ElementId("open-link-button"), "Open"),
                    [submit](const fw::ClickEvent&, fw::Window&, fw::App& a) { submit(a); })
                    .with_icon("i-lucide-arrow-right")
                    .with_loading(busy)
                    .render(window, app);
  // The form submits from its box only: Enter on the focused button is already its click.
  auto box_cell =
      fw::div()
          .flex_1()
          .min_w(fw::px(0))
          .on_key_down([submit](const fw::KeyDownEvent& event, fw::Window&, fw::App& a) {
            if (event.keystroke.key == "enter") submit(a);
          })
          .child(std::move(box));
  // The box cell takes the width the button leaves, and its zero minimum width lets it shrink in a
  // narrow window.
  auto form = fw::div()
                  .id("open-link")
                  .flex()
                  .flex_row()
                  .items_center()
                  .gap(fw::px(8))
                  .w_full()
                  .child(fw::AnyElement(std::move(box_cell)))
                  .child(std::move(button));
  auto column = fw::div().flex().flex_col().gap(fw::px(8)).w_full().child(
      fw::AnyElement(std::move(form)));
  if (error) {
    vorl::components::Alert alert(fw::ElementId("link-error"), std::string(kLinkErrorTitle));
    alert.icon = "i-lucide-circle-alert";
    alert.description = *error;
    alert.color = vorl::theme::ColorRole::Error;
    alert.variant = vorl::components::AlertVariant::Soft;
    column.child(std::move(alert).render(window, app));
  }
  return fw::AnyElement(std::move(column));
}

}  // namespace velpra::ui::pages::home
