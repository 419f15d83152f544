/*
 * Registers the embedded collection in a test app and checks its size and that chosen names can be
 * looked up.
 */
#include "app/assets/icons.h"

#include <gtest/gtest.h>

#include "framework/app/test_app.h"
#include "ui-library/components/icon_collection.h"

namespace velpra::ui::assets {
namespace {

TEST(AppIcons, CollectionRegistersOverTheLibrarysLucideGlyphs) {
  fw::TestApp t;
  t.update([](fw::App& app) {
    auto added = vorl::components::register_icon_collection(app, app_icon_collection());
    ASSERT_TRUE(added) << added.error().display();
    // Aliases count as well, so adding an icon or an alias to the JSON changes this number.
    EXPECT_EQ(*added, 139u);  // 136 icons and 3 aliases
    EXPECT_EQ(vorl::components::lookup_icon_svg(app, "i-lucide-history"),
              vorl::components::lookup_icon_svg(app, "i-lucide-rotate-ccw-clock"));
    EXPECT_TRUE(vorl::components::lookup_icon_svg(app, "i-lucide-cloud-alert"));
  });
}

}  // namespace
}  // namespace velpra::ui::assets
