/*
 * Draws the welcome panel: a search box, two selects for the reader's layout and direction, and a
 * switch for weekly backups. A choice is stored when it is made: its handler copies the current
 * settings, changes one field and writes them back, while Done and the close button just record
 * that the panel is finished with. The selects work with short codes such as "0" and "1", which
 * the item lists in render, the functions that turn a setting into a code and those that read a
 * code back must use alike. A search hands the typed text to the explore page through the router.
 */
#include "app/pages/welcome/welcome.h"

#include <utility>
#include <vector>

#include "app/data/mutations.h"
#include "app/pages/explore/open_search.h"
#include "app/settings/persisted.h"
#include "app/start/services.h"
#include "base/text/white_space.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "src/storage/library.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/forms/switch.h"
#include "ui-library/components/input/input.h"
#include "ui-library/components/select/select.h"
#include "ui-library/router/router.h"
#include "ui-library/theme/design.h"

namespace velpra::ui::pages::welcome {
namespace {

using velpra::settings::ReaderMode;
using velpra::settings::ReadingDirection;
using fw::layout::rems;

// A numbered badge beside a column with the title over the content. The badge keeps its 24 px when
// space is short, and the column takes the rest.
fw::AnyElement welcome_step(int number, std::string title, fw::AnyElement content,
                            const vorl::theme::ResolvedTheme& theme) {
  auto badge = fw::div()
                   .size(fw::px(24))
                   .flex_none()
                   .rounded(9999)
                   .bg(theme.surface_emphasis)
                   .text_color(theme.primary)
                   .text_size(rems(0.75f))
                   .font_weight(600)
                   .flex()
                   .items_center()
                   .justify_center()
                   .child(fw::AnyElement(fw::text(std::to_string(number))));
  // The minimum width of 0 lets the column get narrower than its content; without it a wide
  // content could push the row past the panel's edge.
  auto column = fw::div()
                    .flex()
                    .flex_col()
                    .gap(fw::px(8))
                    .flex_1()
                    .min_w(fw::px(0))
                    .child(fw::AnyElement(
                        fw::div().font_weight(600).child(fw::AnyElement(fw::text(std::move(title))))))
                    .child(std::move(content));
  return fw::AnyElement(fw::div()
                            .flex()
                            .flex_row()
                            .gap(fw::px(12))
                            .child(fw::AnyElement(std::move(badge)))
                            .child(fw::AnyElement(std::move(column))));
}

vorl::components::ListboxItem welcome_item(std::string value, std::string label) {
  return vorl::components::ListboxItem(std::move(value), std::move(label));
}

fw::AnyElement welcome_select(std::string id, std::string label,
                              std::vector<vorl::components::ListboxItem> items, std::string value,
                              vorl::components::SelectChange change, fw::Window& window,
                              fw::App& app) {
  auto props = vorl::components::select_props(fw::ElementId(std::move(id)));
  props.items = {std::move(items)};
  // The select holds a list of values; here it gets exactly one, the code of the current setting.
  props.value = vorl::components::SelectValues{std::move(value)};
  props.label = std::move(label);
  props.on_change = std::make_shared<const vorl::components::SelectChange>(std::move(change));
  return vorl::components::render_select(std::move(props), window, app);
}

// Sets the persisted flag and nothing else: the panel does not hide itself, and render does not
// look at the flag.
void mark_welcome_done(fw::App& app) { ui::settings::persisted_welcome_done(app).set(true, app); }

}  // namespace

// The reverse of choose_layout: Webtoon gives "2", and choosing "2" gives Webtoon again.
std::string layout_choice_value(ReaderMode mode) {
  switch (mode) {
    case ReaderMode::Paged: return "0";
    case ReaderMode::Vertical: return "1";
    case ReaderMode::Webtoon: return "2";
  }
  // Reached just for a value outside the three modes, which then shows as the first item. The
  // switch has no default, so a compiler can warn when a mode is added without a case.
  return "0";
}

std::string direction_choice_value(ReadingDirection direction) {
  return direction == ReadingDirection::LeftToRight ? "1" : "0";
}

// `max` is the highest code accepted, not the number of items: 2 for the three layouts, 1 for the
// two directions. Text that does not read as a choice gives no value, and the callers then leave
// the setting alone.
std::optional<unsigned> read_choice(std::string_view value, unsigned max) {
  const auto number = ui::data::read_choice_value(value, max);
  if (!number) return std::nullopt;
  return static_cast<unsigned>(*number);
}

void choose_layout(std::string_view value, fw::App& app) {
  const auto choice = read_choice(value, 2);
  if (!choice) return;
  // The settings are read at the moment of the choice, not taken from the last render, and written
  // back whole with one field changed, so the direction and the other reader settings survive.
  auto reader = ui::settings::reader_settings_setting(app);
  auto next = reader.get_untracked(app);
  // The last branch stands for 2 and relies on read_choice to turn away greater numbers.
  next.mode = *choice == 0   ? ReaderMode::Paged
              : *choice == 1 ? ReaderMode::Vertical
                             : ReaderMode::Webtoon;
  reader.set(std::move(next), app);
}

void choose_direction(std::string_view value, fw::App& app) {
  const auto choice = read_choice(value, 1);
  if (!choice) return;
  auto reader = ui::settings::reader_settings_setting(app);
  auto next = reader.get_untracked(app);
  next.direction = *choice == 0 ? ReadingDirection::RightToLeft : ReadingDirection::LeftToRight;
  reader.set(std::move(next), app);
}

void welcome_search(const Welcome& welcome, fw::App& app) {
  // A blank search leaves the panel where it is; the explore page would open without one.
  const auto& typed = *welcome.search.read(app).text;
  // The trimming serves this test alone; the search gets the text as typed, outer spaces included.
  // If the router is gone, nothing happens.
  if (text::trim_white_space(typed).empty()) return;
  if (auto router = welcome.router.lock()) explore::open_explore_with_search(*router, typed, app);
}

// The router is held weakly, so the panel does not keep it alive. The input's state is made once
// here and kept in the entity, so typed text outlasts the redraws, which build the elements anew.
fw::Entity<Welcome> new_welcome(std::weak_ptr<vorl::router::RouterState> router, fw::App& app) {
  auto search = vorl::components::new_input_state_with_str(app, "Search for a first series");
  return app.new_entity<Welcome>(Welcome{std::move(router), std::move(search)});
}

fw::AnyElement Welcome::render(fw::Window& window, fw::Context<Welcome>& cx) {
  fw::App& app = cx.app();
  const auto& theme = vorl::theme::current_resolved_theme(app);
  const fw::WeakEntity<Welcome> weak = cx.weak_entity();
  auto reader = ui::settings::reader_settings_setting(app);
  auto backup = ui::settings::persisted_backup_prefs(app);
  const auto settings = reader.get(app);
  const auto prefs = backup.get(app);

  // Shared by the Search button and the Enter key. It holds the panel weakly, so a handler left in
  // a drawn element does not keep the panel alive, and it does nothing once the panel is gone.
  auto go = [weak](fw::App& a) {
    if (auto alive = weak.upgrade()) welcome_search(alive->read(a), a);
  };
  auto close = vorl::components::button_on_click(
                   vorl::components::new_button(fw::ElementId("welcome-close"), ""),
                   [](const fw::ClickEvent&, fw::Window&, fw::App& a) { mark_welcome_done(a); })
                   .with_icon("i-lucide-x")
                   .with_variant(vorl::theme::ColorVariant::Ghost)
                   .with_color(vorl::theme::ColorRole::Neutral);
  // The button has an icon and an empty label, so this gives assistive technology a name for it.
  close.accessible_label = "Close the welcome";
  auto header =
      fw::div()
          .flex()
          .flex_row()
          .items_start()
          .justify_between()
          .child(fw::AnyElement(
              fw::div()
                  .flex()
                  .flex_col()
                  .gap(fw::px(4))
                  .child(fw::AnyElement(fw::div().text_size(rems(1.125f)).font_weight(600).child(
                      fw::AnyElement(fw::text("Welcome to Velpra")))))
                  .child(fw::AnyElement(fw::div().text_color(theme.text_muted).child(fw::AnyElement(
                      fw::text("Three things to set up; all of them change later in Settings.")))))))
          .child(std::move(close).render(window, app));

  auto search_box = vorl::components::new_input(fw::ElementId("welcome-search"), search)
                        .with_leading_icon("i-lucide-search")
                        .with_placeholder("Search for a first series")
                        .with_full_width(true)
                        .render(window, app);
  auto search_go = vorl::components::button_on_click(
                       vorl::components::new_button(fw::ElementId("welcome-search-go"), "Search"),
                       [go](const fw::ClickEvent&, fw::Window&, fw::App& a) { go(a); })
                       .render(window, app);
  // Enter is caught on the row around the input, as the input itself is given no handler here.
  auto search_row =
      fw::div()
          .flex()
          .flex_row()
          .gap(fw::px(8))
          .items_center()
          .on_key_down([go](const fw::KeyDownEvent& event, fw::Window&, fw::App& a) {
            if (event.keystroke.key == "enter") go(a);
          })
          .child(fw::AnyElement(fw::div().flex_1().min_w(fw::px(0)).child(std::move(search_box))))
          .child(std::move(search_go));
  auto step1 = fw::div()
                   .flex()
                   .flex_col()
                   .gap(fw::px(6))
                   .child(fw::AnyElement(std::move(search_row)))
                   .child(fw::AnyElement(
                       fw::div().text_size(rems(0.875f)).text_color(theme.text_muted).child(
                           fw::AnyElement(fw::text("Or paste a link in the box above. Add a series "
                                                   "to your library from its page.")))));

  // The order of the items is free, but changing a code needs the same change in
  // layout_choice_value and choose_layout.
  auto layout = welcome_select(
      "welcome-layout", "Page layout",
      {welcome_item("0", "Pages, one at a time"), welcome_item("1", "A vertical strip"),
       welcome_item("2", "A webtoon strip, without gaps")},
      layout_choice_value(settings.mode),
      [](const vorl::components::SelectValues& values, fw::Window&, fw::App& a) {
        // The select reports a list, and front() on an empty one is undefined behaviour, so an
        // empty choice is passed over.
        if (!values.empty()) choose_layout(values.front(), a);
      },
      window, app);
  auto direction = welcome_select(
      "welcome-direction", "Reading direction",
      {welcome_item("0", "Right to left, as manga"), welcome_item("1", "Left to right, as comics")},
      direction_choice_value(settings.direction),
      [](const vorl::components::SelectValues& values, fw::Window&, fw::App& a) {
        if (!values.empty()) choose_direction(values.front(), a);
      },
      window, app);
  auto step2 = fw::div()
                   .flex()
                   .flex_row()
                   .flex_wrap()
                   .gap(fw::px(12))
                   .child(std::move(layout))
                   .child(std::move(direction));

  // `backup` is a handle to the setting, copied into the handler, while `prefs` is the value at
  // this render. The handler reads the value anew, so the other backup preferences are not
  // overwritten with old ones.
  auto step3 = vorl::components::new_switch(fw::ElementId("welcome-backup"))
                   .with_label("Back up every week")
                   .with_description("Your library, progress and settings, into Velpra's data folder.")
                   .with_checked(prefs.automatic)
                   .with_on_change([backup](bool on, fw::Window&, fw::App& a) {
                     auto next = backup.get_untracked(a);
                     next.automatic = on;
                     backup.set(next, a);
                   })
                   .render(window, app);

  // Has the same effect as the close button: the choices are stored by then, so leaving through
  // either keeps them.
  auto done = vorl::components::button_on_click(
                  vorl::components::new_button(fw::ElementId("welcome-done"), "Done"),
                  [](const fw::ClickEvent&, fw::Window&, fw::App& a) { mark_welcome_done(a); })
                  .render(window, app);

  return fw::AnyElement(
      fw::div()
          .id("welcome")
          .flex()
          .flex_col()
          .gap(fw::px(20))
          .p(fw::px(20))
          .rounded(8)
          .border(1)
          .border_color(theme.line)
          .bg(theme.surface_subtle)
          .child(fw::AnyElement(std::move(header)))
          .child(welcome_step(1, "Find a first series", fw::AnyElement(std::move(step1)), theme))
          .child(welcome_step(2, "How do you read?", fw::AnyElement(std::move(step2)), theme))
          .child(welcome_step(3, "Keep a backup", std::move(step3), theme))
          .child(fw::AnyElement(fw::div().flex().flex_row().justify_end().child(std::move(done)))));
}

}  // namespace velpra::ui::pages::welcome
