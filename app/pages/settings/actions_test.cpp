#include "app/pages/settings/actions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/pages/testing/page_fixture.h"
#include "framework/testing/fake_url_opener.h"
#include "ui-library/router/links.h"

namespace velpra::ui::pages::settings {
namespace {

TEST(BackupsFolder, IsCreatedThenOnlyOpenedAndAFolderThatCannotBeMadeOpensNothing) {
  ui::testing::PageFixture f;
  fw::testing::FakeUrlOpener opener;
  f.t.update([&](fw::App& app) { vorl::router::set_url_opener(opener.opener(), app); });
  const auto folder = f.folder.path() / "backups";
  ASSERT_FALSE(std::filesystem::exists(folder));

  f.t.update([](fw::App& app) { open_backups_folder(app); });
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  ASSERT_EQ(opener.opened().size(), 1u);
  EXPECT_TRUE(opener.opened()[0].starts_with("file://")) << opener.opened()[0];
  EXPECT_TRUE(opener.opened()[0].ends_with("/backups")) << opener.opened()[0];

  f.t.update([](fw::App& app) { open_backups_folder(app); });
  EXPECT_EQ(opener.opened().size(), 2u) << "an existing folder is only opened";

  // A file where the folder should be.
  std::filesystem::remove(folder);
  { std::ofstream(folder) << "x"; }
  opener.clear();
  f.t.update([](fw::App& app) { open_backups_folder(app); });
  EXPECT_TRUE(opener.opened().empty());
}

}  // namespace
}  // namespace velpra::ui::pages::settings
