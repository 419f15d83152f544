/*
 * Checks the action table through a real app registry and directly through its view. The counts
 * and some of the texts are repeated here by hand, so a change to the table has to be made here
 * too. The last test covers the failure path, where a binding names an unknown action.
 */
#include "ui-library/components/action/catalog.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "framework/app/test_app.h"

namespace vorl::components {
namespace {

TEST(ActionCatalog, RegistersTheFiftyOneActionsOnceEach) {
  fw::TestApp t;
  t.update([](fw::App& app) {
    register_library_actions(app);
    const auto registered = fw::registered_actions(app);
    ASSERT_EQ(registered.size(), 51u);
    std::set<std::string> names;
    std::map<std::string, int> per_namespace;
    for (const auto& action : registered) {
      EXPECT_TRUE(names.insert(action.name).second) << action.name;
      EXPECT_FALSE(action.documentation.empty()) << action.name;
      // The key is the text before the first "::", so "vorl_focus::FocusNext" counts under
      // "vorl_focus". A name without "::" would become a key of its own and fail the comparison
      // below.
      ++per_namespace[action.name.substr(0, action.name.find("::"))];
    }
    EXPECT_EQ(per_namespace, (std::map<std::string, int>{{"vorl_text_input", 31},
                                                         {"vorl_focus", 2},
                                                         {"file_explorer", 15},
                                                         {"vorl_markdown", 2},
                                                         {"action_palette", 1}}));
  });
}

TEST(ActionCatalog, KeepsTheDocumentationTextsAsTheyAre) {
  std::map<std::string, std::string> docs;
  for (const auto& action : library_actions()) docs[action.name] = action.documentation;
  // Looking up a missing name yields an empty string, so a renamed action fails as a text
  // mismatch.
  EXPECT_EQ(docs["vorl_text_input::SelectHome"], "Extends the selection to where [`Home`] goes.");
  EXPECT_EQ(docs["vorl_text_input::SelectEnd"], "Extends the selection to where [`End`] goes.");
  EXPECT_EQ(docs["vorl_text_input::Undo"],
            "Undoes the last edit; consecutive typing undoes as one step.");
  EXPECT_EQ(docs["file_explorer::Undo"], "Undoes the last file operation.");
  EXPECT_NE(fw::Action{"vorl_text_input::Undo"}, fw::Action{"file_explorer::Undo"});
  EXPECT_EQ(docs["action_palette::ToggleActionPalette"],
            "Opens the command palette, or closes it.");
}

TEST(ActionCatalogDeathTest, ABindingToAnActionOutsideTheCatalogueStopsTheProgram) {
  // The statement runs in a child process, so the app is built inside it; the misspelt name must
  // appear in the error output.
  EXPECT_DEATH(
      {
        fw::TestApp t;
        t.update([](fw::App& app) {
          register_library_actions(app);
          const fw::KeyBindingText bindings[] = {
              {"ctrl-z", "vorl_text_input::Undoo", std::nullopt}};
          fw::bind_keys(app, bindings);
        });
      },
      "vorl_text_input::Undoo");
}

}  // namespace
}  // namespace vorl::components
