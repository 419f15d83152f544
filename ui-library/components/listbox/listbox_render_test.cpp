// A listbox with a search field, headings, a separator, leading visuals, a suffix, a description,
// a disabled item (selected, so it keeps its check), selected items and the highlight, light and dark, against the committed
// pictures tests/data/render/listbox-light.png and listbox-dark.png; VELPRA_UPDATE_RENDER_REFERENCES
// writes them instead (check them by eye then).

#include <gtest/gtest.h>

#include <optional>

#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/platform/qt/scene_renderer.h"
#include "framework/platform/qt/testing/offscreen.h"
#include "framework/platform/qt/testing/reference_picture.h"
#include "framework/window/view.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/components/input/state.h"
#include "ui-library/components/listbox/listbox.h"
#include "ui-library/theme/design.h"

namespace vorl::components {
namespace {

// Root view of the test window. It holds the search field's state itself, because the listbox is
// built anew on every draw and a state created inside `render` without being kept would be
// replaced each frame.
struct ListboxPicture {
  std::optional<fw::Entity<InputState>> search;

  fw::AnyElement render(fw::Window& window, fw::Context<ListboxPicture>& cx) {
    const theme::ResolvedTheme& th = theme::current_resolved_theme(cx);
    // Created on the first draw, when a context is at hand, and reused by the second.
    if (!search) search = new_input_state_with_str(cx);
    ListboxGroup chapters{ListboxItem::heading("Chapters")};
    chapters.emplace_back("c1", "Chapter 1");
    chapters.back().suffix = "The beginning of a rather long journey";
    chapters.emplace_back("c2", "Chapter 2");
    chapters.back().description = "Downloaded";
    chapters.back().leading = ItemLeading{ItemLeading::Icon{"i-lucide-folder"}};
    chapters.emplace_back("c3", "Chapter 3");
    // Also named in `default_value`, so this row is drawn as both disabled and selected.
    chapters.back().disabled = true;
    chapters.push_back(ListboxItem::separator());
    chapters.emplace_back("c4", "Chapter 4");
    chapters.back().leading = ItemLeading{ItemLeading::Chip{3}};
    chapters.emplace_back("c5", "Chapter 5");
    chapters.back().leading = ItemLeading{ItemLeading::Text{"\u2605"}};
    ListboxGroup groups{ListboxItem::heading("Groups that worked on this series over the years")};
    groups.emplace_back("g1", "Scanlation team");
    groups.back().leading =
        ItemLeading{ItemLeading::Avatar{AvatarSpec{std::nullopt, std::nullopt, "blue river", {}, {}}}};

    Listbox box(fw::ElementId("picture-listbox"));
    box.items = {chapters, groups};
    box.search_input = search;
    box.default_value = {"c2", "c3", "g1"};
    box.multiple = true;
    // Highlight numbers skip the heading: c1 is 0 and c2 is 1, so the highlight lies beyond the
    // selected c2 and the two looks stay apart.
    box.highlighted = 2;
    box.max_height = 400;
    fw::Div page = fw::div().size_full().bg(th.surface).text_color(th.text_body).p(fw::px(24));
    page.child(fw::div().w(fw::px(320)).child(std::move(box).render(window, cx)));
    return fw::AnyElement(std::move(page));
  }
};

TEST(ListboxRender, GroupsRowsAndHighlightMatchTheReferences) {
  for (const bool dark : {false, true}) {
    // Static, so the light and the dark pass share one text system.
    static std::shared_ptr<fw::TextSystem> text = fw::testing::bundled_text_system();
    fw::TestApp t;
    fw::Window w(t.app(), fw::WindowOptions{{380, 420}, 16, 1, fw::layout::Direction::Ltr, text});
    // Icons and theme go in before the first draw, since `render` reads the resolved theme and the
    // rows name icons.
    auto page = t.update([&](fw::App& app) {
      install_builtin_icons(app);
      theme::swap_resolved_theme(app, theme::resolve_theme(theme::default_theme(), dark));
      return app.new_entity<ListboxPicture>(ListboxPicture{});
    });
    w.set_root(fw::AnyView(page));
    // Drawn twice: the picture is taken from the second frame, which already finds the element
    // state the first one left.
    t.update([&](fw::App& app) { w.draw(app); });
    t.update([&](fw::App& app) {
      w.refresh();
      w.draw(app);
    });
    // Renders with the same text system the window laid its text out with.
    fw::platform::SceneRenderer renderer(text);
    auto img = fw::platform::render_window(w, renderer);
    // Ends the test here on failure, since `img` is dereferenced next.
    ASSERT_TRUE(img);
    fw::testing::expect_matches_reference(*img, dark ? "listbox-dark" : "listbox-light");
  }
}

}  // namespace
}  // namespace vorl::components
