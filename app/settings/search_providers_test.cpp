/*
 * Follows the provider list from a stored file through the setting and back to the file. The file
 * is written before the first read, the changes are made in one update, and the clock is then
 * advanced so that the save can run.
 */
#include "app/settings/search_providers.h"

#include <gtest/gtest.h>

#include "app/settings/persisted.h"
#include "framework/app/test_app.h"
#include "ui-library/testing/scratch.h"
#include "ui-library/use/storage.h"

namespace velpra::ui::settings {
namespace {

using namespace std::chrono_literals;

// Reduces the providers to their keys, so that a comparison covers order and presence only.
std::vector<std::string_view> keys(const std::vector<sources::SearchProvider>& providers) {
  std::vector<std::string_view> out;
  for (const auto& p : providers) out.push_back(p.key);
  return out;
}

// The operations change the setting, and so its file after the store's delay.
TEST(SearchProviders, MovesAndSwitchesAreSaved) {
  vorl::testing::ScratchFolder folder;
  vorl::testing::write_file(folder / "search-provider-prefs.json",
                            R"({"order":["weebcentral","nope","mangadex"],"off":[]})");
  fw::TestApp t;
  t.update([&](fw::App& app) {
    vorl::use::set_storage_folder(app, folder.path());
    // The unknown "nope" is dropped, and the four providers the file does not mention follow the
    // two it does.
    EXPECT_EQ(keys(search_providers(app)),
              (std::vector<std::string_view>{"weebcentral", "mangadex", "guya", "danke",
                                             "assortedscans", "mangakatana"}));
    // "mangadex" is second here, so one step up puts it first.
    move_search_provider(app, "mangadex", sources::MoveDirection::Up);
    toggle_search_provider(app, "guya");
  });
  t.advance_clock(300ms);
  t.run_until_parked();
  auto stored = vorl::testing::read_file(folder / "search-provider-prefs.json");
  ASSERT_TRUE(stored);
  // Whitespace is removed so that the searches below do not depend on how the JSON is indented.
  std::erase_if(*stored, [](char c) { return c == ' ' || c == '\n'; });
  EXPECT_NE(
      stored->find(
          R"("order":["mangadex","weebcentral","guya","danke","assortedscans","mangakatana"])"),
      std::string::npos)
      << *stored;
  EXPECT_NE(stored->find(R"("off":["guya"])"), std::string::npos) << *stored;
  t.update([&](fw::App& app) {
    EXPECT_EQ(keys(search_providers(app)).front(), "mangadex");
    // A second toggle takes the key out of `off` again, leaving it empty.
    toggle_search_provider(app, "guya");
    EXPECT_TRUE(persisted_provider_prefs(app).get_untracked(app).off.empty());
  });
}

}  // namespace
}  // namespace velpra::ui::settings
