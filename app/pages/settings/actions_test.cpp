/*
 * Runs open_backups_folder three times against a recording URL opener: with no folder, with the
 * folder in place, and with a plain file in its way. The first two calls must each open a URL,
 * while the third must open none and show an error toast instead.
 */
#include "app/pages/settings/actions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/pages/testing/page_fixture.h"
#include "framework/testing/fake_url_opener.h"
#include "ui-library/components/feedback/toast.h"
#include "ui-library/components/toasts/store.h"
#include "ui-library/router/links.h"

namespace velpra::ui::pages::settings {
namespace {

TEST(BackupsFolder, IsCreatedThenOnlyOpenedAndAFolderThatCannotBeMadeOpensNothingButSaysSo) {
  ui::testing::PageFixture f;
  fw::testing::FakeUrlOpener opener;
  f.t.update([&](fw::App& app) { vorl::router::set_url_opener(opener.opener(), app); });
  const auto folder = f.folder.path() / "backups";
  // The folder has to be absent at the start, or the directory check below would not prove that
  // the call created it.
  ASSERT_FALSE(std::filesystem::exists(folder));

  f.t.update([](fw::App& app) { open_backups_folder(app); });
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  ASSERT_EQ(opener.opened().size(), 1u);
  EXPECT_TRUE(opener.opened()[0].starts_with("file://")) << opener.opened()[0];
  EXPECT_TRUE(opener.opened()[0].ends_with("/backups")) << opener.opened()[0];

  f.t.update([](fw::App& app) { open_backups_folder(app); });
  // The opener keeps the first call's URL, so a second success makes two.
  EXPECT_EQ(opener.opened().size(), 2u) << "an existing folder is only opened";

  // A file where the folder should be.
  std::filesystem::remove(folder);
  { std::ofstream(folder) << "x"; }
  // Drops both recorded URLs so that the emptiness check speaks for the third call alone.
  opener.clear();
  f.t.update([](fw::App& app) { open_backups_folder(app); });
  EXPECT_TRUE(opener.opened().empty());
  const auto toasts = f.t.update(
      [](fw::App& app) { return vorl::components::toast_store(app).get_untracked(app).toasts; });
  // Exactly one toast also shows that the two successful calls left none behind.
  ASSERT_EQ(toasts.size(), 1u);
  ASSERT_TRUE(toasts[0].title && toasts[0].description);
  EXPECT_EQ(vorl::components::toast_plain_text(*toasts[0].title),
            "Couldn't open the backups folder");
  EXPECT_TRUE(vorl::components::toast_plain_text(*toasts[0].description)
                  .starts_with(folder.string()))
      << vorl::components::toast_plain_text(*toasts[0].description);
  EXPECT_EQ(toasts[0].color, vorl::theme::ColorRole::Error);
}

}  // namespace
}  // namespace velpra::ui::pages::settings
