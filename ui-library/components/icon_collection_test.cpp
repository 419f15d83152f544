/*
 * Checks the path from collection JSON to a drawable icon: read_iconify_collection parses the text
 * strictly, add_collection merges the result into an IconifyRegistry, and find_svg and
 * find_color_image look glyphs up by full name. Further tests cover the plain functions that
 * choose a themed name, the sides of a component's icons and the system icon font. The last group
 * reads the compiled-in collections and checks that the themed names, and the names quoted in the
 * library's sources, resolve in them. Tests that need an application's own registry reach it
 * inside TestApp::update; the others build a local one.
 */
#include "ui-library/components/icon_collection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "base/testing/testdata_dir.h"
#include "framework/app/test_app.h"
#include "ui-library/components/icon_names.h"

namespace vorl::components {
namespace {

// Where a null stands decides whether it is accepted: a null `width` on the collection is an
// error, while a null `height` on an icon reads. 4294967296 is 2^32, one past the largest u32.
// Columns count from 1: in the trailing-characters row the object takes 25 characters and a space
// the 26th, so the stray `x` is at column 27.
TEST(IconifyReader, StrictRules) {
  struct Case {
    const char* json;
    const char* error;  // empty: reads
  } cases[] = {
      {R"({"prefix":"p","icons":{"a":{"body":"x"}}})", ""},
      {R"({"prefix":"p","icons":{"a":{"body":"x"}}}  )"
       "\n",
       ""},
      {R"({"prefix":"p","icons":{}} x)", "trailing characters at line 1 column 27"},
      {R"({"prefix":"p","prefix":"q","icons":{}})", "duplicate field `prefix`"},
      {R"({"prefix":"p","icons":{"a":{"body":"x","body":"y"}}})", "duplicate field `body`"},
      {R"({"prefix":"p","icons":{},"aliases":{"b":{"parent":"a","parent":"a"}}})",
       "duplicate field `parent`"},
      {R"({"prefix":"p","width":null,"icons":{}})", "invalid type: null, expected u32"},
      {R"({"prefix":"p","width":4294967296,"icons":{}})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"prefix":"p","icons":{"a":{"body":"x","width":-1}}})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"prefix":"p","icons":{"a":{"body":"x","height":1.5}}})",
       "invalid type: floating point `1.5`, expected u32"},
      {R"({"prefix":"p","icons":{"a":{"body":"x","height":null}}})", ""},
      {R"({"icons":{}})", "missing field `prefix`"},
      {R"({"prefix":"p"})", "missing field `icons`"},
      {R"({"prefix":"p","icons":{"a":{}}})", "missing field `body`"},
      {R"({"prefix":"p","icons":{},"aliases":{"b":{}}})", "missing field `parent`"},
      {R"({"prefix":"p","lastModified":1,"icons":{"a":{"body":"x","hidden":true}}})", ""},
  };
  for (const auto& c : cases) {
    auto read = read_iconify_collection(c.json);
    if (std::string_view(c.error).empty()) {
      // The streamed message is evaluated just when the check fails, so error() is not asked of a
      // successful read.
      EXPECT_TRUE(read) << c.json << ": " << read.error().display();
    } else {
      // ASSERT leaves the test if the read succeeded, because the next check needs an error to
      // look at.
      ASSERT_FALSE(read) << c.json;
      // Compares the start of the message, so a row may leave out anything the reader adds after
      // it.
      EXPECT_TRUE(read.error().display().starts_with(c.error))
          << c.json << ": " << read.error().display();
    }
  }
}

// One collection holds a repeated name, explicit and null sizes, a hidden glyph, an alias and an
// alias without a parent, so each rule can be read off the same registry.
TEST(IconifyRegistry, DocumentsCountsAndAliases) {
  auto c = read_iconify_collection(R"({
    "prefix": "bi", "icons": {
      "x": {"body": "<path d='1'/>"},
      "x": {"body": "<path fill='currentColor' d='2'/>"},
      "logo": {"body": "<g/>", "height": 168, "width": 256},
      "tall": {"body": "<g/>", "height": null},
      "hidden": {"body": "<path fill='currentColor'/>", "hidden": true}
    },
    "aliases": {
      "cross": {"parent": "x", "rotate": 1, "hFlip": true},
      "nothing": {"parent": "missing"}
    }})");
  ASSERT_TRUE(c);
  IconifyRegistry r;
  // x, logo, tall and hidden make four and `cross` makes five; `nothing` is not counted because
  // its parent is not in the collection.
  EXPECT_EQ(r.add_collection(*c), 5u);  // four glyphs (one name twice) and one alias
  // The later of the two `x` entries wins, as d='2' shows. Neither the icon nor the collection
  // gives a size, so the viewBox falls back to 16 by 16.
  EXPECT_EQ(r.find_svg("i-bi-x")->text(), R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16">)"
                                   R"(<path fill='currentColor' d='2'/></svg>)");
  // The viewBox puts width before height, 256 then 168, although the JSON names the height first.
  EXPECT_EQ(r.find_svg("i-bi-logo")->text(),
            R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 256 168"><g/></svg>)");
  // A null height counts as no height and takes the same fallback of 16.
  EXPECT_EQ(r.find_svg("i-bi-tall")->text(),
            R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16"><g/></svg>)");
  EXPECT_EQ(r.find_svg("i-bi-cross"), r.find_svg("i-bi-x"));  // shared, unrotated
  // `hidden` does not keep a glyph out of lookups.
  EXPECT_TRUE(r.find_svg("i-bi-hidden"));
  // The alias that was not counted cannot be found either.
  EXPECT_FALSE(r.find_svg("i-bi-nothing"));
  // A name must carry the leading `i-`, and its case must match.
  EXPECT_FALSE(r.find_svg("bi-x"));
  EXPECT_FALSE(r.find_svg("i-bi-X"));
  // Multicolour glyphs get a colour image; monochrome ones do not.
  EXPECT_FALSE(r.find_color_image("i-bi-x"));
  // ASSERT, because the check further down that this image is gone proves something only if it was
  // there before.
  ASSERT_TRUE(r.find_color_image("i-bi-logo"));
  // Re-registering a name as monochrome drops its colour image.
  r.add_collection(*read_iconify_collection(
      R"({"prefix":"bi","icons":{"logo":{"body":"<path fill='currentColor'/>"}}})"));
  EXPECT_FALSE(r.find_color_image("i-bi-logo"));
}

// `one` and `two` differ in name alone: the same body and the same fallback size give the same SVG
// text, hence one identity. `three` has another body and so another identity.
TEST(IconifyRegistry, EqualDocumentsShareAnIdentity) {
  IconifyRegistry r;
  r.add_collection(*read_iconify_collection(
      R"({"prefix":"a","icons":{"one":{"body":"<g/>"},"two":{"body":"<g/>"},"three":{"body":"<b/>"}}})"));
  EXPECT_EQ(r.find_color_image("i-a-one")->identity, r.find_color_image("i-a-two")->identity);
  EXPECT_NE(r.find_color_image("i-a-one")->identity, r.find_color_image("i-a-three")->identity);
}

// The closure passed to update returns void, as ASSERT needs. A failed ASSERT leaves just the
// closure, which here is also the end of the test.
TEST(IconRegistry, ApplicationCollectionsAddAndReplaceAndReadErrorsChangeNothing) {
  fw::TestApp t;
  t.update([](fw::App& app) {
    EXPECT_TRUE(lookup_icon_svg(app, "i-lucide-star-filled"));  // installs on first use
    auto added =
        register_icon_collection(app, R"({"prefix":"lucide","width":24,"height":24,"icons":{
          "star-filled":{"body":"<path fill='currentColor' d='app'/>"},
          "house":{"body":"<path fill='currentColor'/>"}}})");
    ASSERT_TRUE(added);
    // The count covers the names in the added collection, including `star-filled`, which replaces
    // a glyph the first lookup already found.
    EXPECT_EQ(*added, 2u);
    // The marker d='app' appears in the application's body, so finding it shows that the
    // replacement is what lookups now return.
    EXPECT_NE(lookup_icon_svg(app, "i-lucide-star-filled")->text().find("d='app'"), std::string::npos);
    EXPECT_TRUE(lookup_icon_svg(app, "i-lucide-house"));
    // Taken after the successful registration, so that the failed one below is measured against
    // the current size.
    const std::size_t before = icon_registry(app).size();
    // Fails in the reader for want of `body`, before anything is merged, so the size stays as it
    // was.
    EXPECT_FALSE(register_icon_collection(app, R"({"prefix":"lucide","icons":{"a":{}}})"));
    EXPECT_EQ(icon_registry(app).size(), before);
  });
}

// Preset cases run first, while no override is set; an override for `close` would otherwise hide
// the preset's answer for "i-lucide-x". Set 9 is one past the last preset and leaves the name
// alone.
TEST(ThemedIconNames, PresetsAndOverrides) {
  theme::ResolvedTheme th = theme::resolve_theme(theme::default_theme(), false);
  struct Case {
    std::uint8_t set;
    const char* name;
    const char* resolved;
  } cases[] = {
      {0, "i-lucide-x", "i-lucide-x"},
      {1, "i-lucide-x", "i-bi-x"},
      {2, "i-lucide-x", "i-heroicons-x-mark"},
      {3, "i-lucide-x", "i-iconoir-xmark"},
      {4, "i-lucide-x", "i-material-symbols-close-rounded"},
      {5, "i-lucide-x", "i-ph-x"},
      {6, "i-lucide-x", "i-pixelarticons-close"},
      {7, "i-lucide-x", "i-ri-close-line"},
      {8, "i-lucide-x", "i-tabler-x"},
      {9, "i-lucide-x", "i-lucide-x"},
      {2, "i-lucide-house", "i-lucide-house"},  // in no row
      {4, "i-lucide-sun", "i-lucide-sun"},      // material symbols has no "light"
      {8, "i-lucide-loader-circle", "i-tabler-loader-2"},
      {2, "i-heroicons-x-mark", "i-heroicons-x-mark"},  // only default names map
  };
  for (const auto& c : cases) {
    th.icon_set = c.set;
    // The set is cast to int because a std::uint8_t would be printed as a character.
    EXPECT_EQ(resolve_themed_icon_name(th, c.name), c.resolved) << int(c.set) << " " << c.name;
  }
  // `close` appears twice on purpose: the first pair must win, so "i-lucide-ban" is not expected
  // anywhere below.
  th.icon_overrides = std::make_shared<const theme::IconOverrides>(theme::IconOverrides{
      {"check", "i-tabler-check"}, {"close", "i-lucide-circle-x"}, {"close", "i-lucide-ban"}});
  // Includes set 0, where no preset mapping takes place: an override applies under the default set
  // too.
  for (std::uint8_t set = 0; set <= 8; ++set) {
    th.icon_set = set;
    EXPECT_EQ(resolve_themed_icon_name(th, "i-lucide-x"), "i-lucide-circle-x");
  }
  th.icon_set = 2;
  // Not a default name, so it belongs to no key and the `close` override does not touch it,
  // although it is that key's glyph in preset 2.
  EXPECT_EQ(resolve_themed_icon_name(th, "i-heroicons-x-mark"), "i-heroicons-x-mark");
  // `plus` is a key without an override, so the name goes on to preset 2.
  EXPECT_EQ(resolve_themed_icon_name(th, "i-lucide-plus"), "i-heroicons-plus");
}

// The rows cover the choices that interact: loading replaces an icon on its side, `trailing` moves
// a lone icon over, and both flags together show it twice. The last row asks for a side with
// nothing to put there, and the flag stays false.
TEST(ComponentIcons, SidesFollowLoadingLeadingAndTrailing) {
  const std::string plus = "i-lucide-plus", loader = "i-lucide-loader-circle";
  struct Case {
    ComponentIconsInput in;
    ComponentIcons out;
  } cases[] = {
      {{.loading = true}, {loader, std::nullopt, true, false}},
      {{.loading = true, .trailing = true}, {std::nullopt, loader, false, true}},
      {{.icon = plus, .leading = true, .trailing = true}, {plus, plus, true, true}},
      {{.icon = plus}, {plus, std::nullopt, true, false}},
      {{.icon = plus, .trailing = true}, {std::nullopt, plus, false, true}},
      {{.trailing_icon = "i-lucide-x"}, {std::nullopt, "i-lucide-x", false, true}},
      {{.icon = plus, .trailing_icon = "i-lucide-x"}, {plus, "i-lucide-x", true, true}},
      {{.leading_icon = "i-lucide-a", .loading_icon = "i-lucide-l", .loading = true},
       {"i-lucide-l", std::nullopt, true, false}},
      {{.trailing = true}, {std::nullopt, std::nullopt, false, false}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // The row index is streamed to tell which row failed.
    EXPECT_EQ(resolve_component_icons(cases[i].in), cases[i].out) << i;
  }
}

// 22000 is itself the first build with the newer font, and 19045 lies below it. An unknown build
// is treated like an old one.
TEST(SystemIconFont, ByBuildNumber) {
  EXPECT_EQ(icon_font_for_build(22000), "Segoe Fluent Icons");
  EXPECT_EQ(icon_font_for_build(19045), "Segoe MDL2 Assets");
  EXPECT_EQ(icon_font_for_build(std::nullopt), "Segoe MDL2 Assets");
  EXPECT_EQ(system_icon_font(), "Segoe MDL2 Assets");
}

}  // namespace
}  // namespace vorl::components

namespace vorl::components {
namespace {

// The expected list is matched by position, so it must follow the order of
// builtin_icon_collections, and a glyph added to a collection changes its number here.
TEST(BuiltinIcons, TwelveCollectionsWithTheirCounts) {
  const std::pair<std::string_view, std::size_t> expected[] = {
      {"material-symbols", 44},
      {"pixelarticons", 40},
      {"simple-icons", 8},
      {"vscode-icons", 69},
      {"heroicons", 42},
      {"iconoir", 44},
      {"lucide", 163},
      {"tabler", 46},
      {"logos", 1},
      {"bi", 46},
      {"ph", 43},
      {"ri", 46},
  };
  const auto& texts = builtin_icon_collections();
  // ASSERT, because the loop uses one index for both lists.
  ASSERT_EQ(texts.size(), std::size(expected));
  IconifyRegistry r;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    auto c = read_iconify_collection(texts[i]);
    // Stops before `*c` is used on a failed read, and says which text failed and why.
    ASSERT_TRUE(c) << i << ": " << c.error().display();
    EXPECT_EQ(c->prefix, expected[i].first);
    EXPECT_EQ(r.add_collection(*c), expected[i].second) << c->prefix;
  }
  EXPECT_TRUE(r.find_svg("i-bi-x")->text().starts_with(
      R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16">)"));
  EXPECT_TRUE(
      r.find_svg("i-logos-vorl-icon")
          ->text()
          .starts_with(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 256 168">)"));
  // Two names of one glyph: the lookups must give equal results, not merely similar drawings.
  EXPECT_EQ(r.find_svg("i-lucide-grid"), r.find_svg("i-lucide-grid-3x3"));
  EXPECT_EQ(r.find_svg("i-lucide-trash-2"), r.find_svg("i-lucide-trash"));
  // Names the set keeps as aliases are written as glyphs.
  EXPECT_TRUE(r.find_svg("i-lucide-circle-alert"));
  EXPECT_TRUE(r.find_color_image("i-vscode-icons-file-type-rust"));
  EXPECT_TRUE(r.find_color_image("i-logos-vorl-icon"));
  EXPECT_FALSE(r.find_color_image("i-simple-icons-vorl"));
  EXPECT_FALSE(r.find_color_image("i-lucide-x"));
}

// Walks 45 names through nine presets, 405 lookups. Where a preset has no glyph, as with
// "i-lucide-sun" in set 4, the name stays the default one, which must be registered as well.
TEST(BuiltinIcons, EveryThemedPresetNameIsRegistered) {
  fw::TestApp t;
  t.update([](fw::App& app) {
    install_builtin_icons(app);
    theme::ResolvedTheme th = theme::resolve_theme(theme::default_theme(), false);
    const auto names = themed_icon_default_names();
    ASSERT_EQ(names.size(), 45u);
    for (const std::string& name : names) {
      for (std::uint8_t set = 0; set <= 8; ++set) {
        th.icon_set = set;
        const std::string resolved = resolve_themed_icon_name(th, name);
        EXPECT_TRUE(lookup_icon_svg(app, resolved)) << resolved;
      }
    }
    EXPECT_TRUE(lookup_icon_svg(app, "i-lucide-star-filled"));
  });
}

// Every icon name written out in the library's sources (file browser, code blocks, components)
// is in the compiled-in collections: a name the data lacks draws nothing where it is used.
TEST(BuiltinIcons, EveryNameTheLibraryAsksForIsRegistered) {
  namespace fs = std::filesystem;
  // The sources are found relative to the test data directory, two levels up, so the test needs
  // the source tree when it runs.
  const fs::path root = fs::path(velpra_testdata_dir()) / ".." / ".." / "ui-library";
  // Matches a quoted name of at least two parts after the `i`: "i-lucide-x" matches, "i-lucide"
  // does not, and a piece such as "i-lucide-" that code completes later does not either. Group 1
  // is the name without its quotes. Names quoted in comments are matched too.
  const std::regex literal(R"re("(i-[a-z0-9]+(?:-[a-z0-9]+)+)")re");
  fw::TestApp t;
  t.update([&](fw::App& app) {
    install_builtin_icons(app);
    std::size_t seen = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      const std::string file = entry.path().filename().string();
      // Test files are left out because they use names that are unregistered on purpose, such as
      // "i-t-none".
      if (!entry.is_regular_file() || file.ends_with("_test.cpp") ||
          !(file.ends_with(".cpp") || file.ends_with(".h"))) {
        continue;
      }
      std::ifstream in(entry.path());
      // The text has to be a named string: the regex iterator and its matches point into it for
      // the whole loop below.
      const std::string text{std::istreambuf_iterator<char>(in), {}};
      for (std::sregex_iterator m(text.begin(), text.end(), literal), end; m != end; ++m) {
        ++seen;
        EXPECT_TRUE(lookup_icon_svg(app, (*m)[1].str())) << (*m)[1].str() << " in " << file;
      }
    }
    // Without this the test would pass if the scan found no names at all.
    EXPECT_GT(seen, 0u);
  });
}

}  // namespace
}  // namespace vorl::components
