// A gallery of the checkbox, switch, form field and field group, light and dark, against the
// committed pictures tests/data/render/form-controls-light.png and form-controls-dark.png;
// VELPRA_UPDATE_RENDER_REFERENCES writes them instead (check them by eye then).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/platform/qt/testing/reference_picture.h"
#include "framework/window/view.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/form_field/form_field.h"
#include "ui-library/components/forms/checkbox.h"
#include "ui-library/components/forms/switch.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/components/layout/field_group.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

// Stacks the items in a column of fixed width. The width and gap are part of the committed
// pictures, so changing either calls for new ones.
fw::AnyElement gallery_column(std::vector<fw::AnyElement> items) {
  fw::Div col = fw::div().flex().flex_col().gap(fw::px(12)).w(fw::px(200));
  for (auto& item : items) col.child(std::move(item));
  return fw::AnyElement(std::move(col));
}

// Two columns of controls in set states, with no callbacks and nothing clicked, so apart from the
// theme the picture follows from this code alone.
struct FormGallery {
  fw::AnyElement render(fw::Window&, fw::Context<FormGallery>& cx) {
    // Read at each render from the app, which lets the same page serve both the light and the dark
    // picture.
    const theme::ResolvedTheme& t = theme::current_resolved_theme(cx);
    fw::Div page = fw::div()
                       .size_full()
                       .bg(t.surface)
                       .text_color(t.text_body)
                       .font_family(t.sans_font)
                       .text_size(fw::px(14))
                       .flex()
                       .gap(fw::px(24))
                       .p(fw::px(16));

    std::vector<fw::AnyElement> boxes;
    // Paired with `names` by index; both loops below run to 3, so a state added here needs a name
    // and a higher bound.
    const CheckState states[] = {CheckState::Unchecked, CheckState::Checked,
                                 CheckState::Indeterminate};
    const char* names[] = {"Unread only", "Downloaded", "Some chapters"};
    for (int i = 0; i < 3; ++i) {
      boxes.push_back(fw::AnyElement(
          new_checkbox(fw::ElementId("list", i)).with_label(names[i]).with_checked(states[i])));
    }
    // The same three states again as cards. The ids differ from the list's ("card" against
    // "list"), which keeps the element state of the two sets apart.
    for (int i = 0; i < 3; ++i) {
      boxes.push_back(fw::AnyElement(new_checkbox(fw::ElementId("card", i))
                                         .with_label(names[i])
                                         .with_description("Shown in the library")
                                         .with_variant(CheckboxVariant::Card)
                                         .with_checked(states[i])));
    }
    page.child(gallery_column(std::move(boxes)));

    std::vector<fw::AnyElement> right;
    right.push_back(fw::AnyElement(new_switch("off").with_label("Check for updates")));
    right.push_back(
        fw::AnyElement(new_switch("on").with_label("Download new chapters").with_checked(true)));
    // On and loading together, so the picture shows the busy look over a checked switch.
    right.push_back(fw::AnyElement(new_switch("busy")
                                       .with_label("Sync")
                                       .with_description("Connecting…")
                                       .with_checked(true)
                                       .with_loading(true)));
    // Hint, error and required mark in one field. The field passes its context to the control
    // builder, and `with_field` hands it on to the switch, which is how the two are tied together.
    right.push_back(fw::AnyElement(
        new_form_field("Keep backups")
            .with_hint("Weekly")
            .with_error("Choose a folder first.")
            .with_required(true)
            .with_control([](const FormFieldContext& c, fw::App&) {
              return FormControl{
                  fw::AnyElement(
                      new_switch("field-switch").with_label("On this computer").with_field(c)),
                  std::nullopt};
            })));
    // The items are builders, not finished elements, because each button needs the group's
    // orientation and its own position in it, which the group supplies.
    right.push_back(fw::AnyElement(
        FieldGroup{}
            .with_id("path")
            .item([](const FieldGroupContext& g) {
              return fw::AnyElement(new_button("path-a", "/home/reader/Comics")
                                        .with_color(theme::ColorRole::Neutral)
                                        .with_variant(theme::ColorVariant::Outline)
                                        .with_group(g.orientation(), g.position));
            })
            .item([](const FieldGroupContext& g) {
              return fw::AnyElement(
                  new_button("path-b", "Browse").with_group(g.orientation(), g.position));
            })));
    // Across the page, 16 padding + 200 + 24 gap + 260 + 16 padding makes 516 px, which fits the
    // 540 px window.
    fw::Div second = fw::div().flex().flex_col().gap(fw::px(16)).w(fw::px(260));
    for (auto& item : right) second.child(std::move(item));
    page.child(fw::AnyElement(std::move(second)));
    return fw::AnyElement(std::move(page));
  }
};

TEST(FormControlsRender, AGalleryMatchesTheReferences) {
  // Each pass has its own app and window, so nothing from the light picture carries over into the
  // dark one.
  for (const bool dark : {false, true}) {
    // Static, so it is made in the first pass and reused in the second; the window lays out text
    // and the renderer paints it with the same text system.
    static std::shared_ptr<fw::TextSystem> text = fw::testing::bundled_text_system();
    fw::TestApp t;
    fw::Window w(t.app(), fw::WindowOptions{{540, 400}, 16, 1, fw::layout::Direction::Ltr, text});
    // Icons and theme go in before the first draw, because the page reads the theme while it
    // renders.
    auto page = t.update([&](fw::App& app) {
      install_builtin_icons(app);
      theme::swap_resolved_theme(app, theme::resolve_theme(theme::default_theme(), dark));
      return app.new_entity<FormGallery>(FormGallery{});
    });
    w.set_root(fw::AnyView(page));
    // Draws the frame that `render_window` then turns into a picture, so it has to follow
    // `set_root` and come before the rendering.
    t.update([&](fw::App& app) { w.draw(app); });
    fw::platform::SceneRenderer renderer(text);
    auto img = fw::platform::render_window(w, renderer);
    // Ends the test when there is no picture, since the comparison dereferences it.
    ASSERT_TRUE(img);
    fw::testing::expect_matches_reference(*img,
                                          dark ? "form-controls-dark" : "form-controls-light");
  }
}

}  // namespace
}  // namespace vorl::components
