/*
 * Checks what provider entries put in force and what the app root element draws from them: locale
 * and text direction, translations, theme, frame insets and overlays. The lookup tests stay inside
 * one `TestApp` update, push entries with `ProviderScope` and read the stack directly. The drawing
 * tests build an `App` root in a window, change state through `update`, draw again and then read
 * ids, bounds, styles or the painted scene. A lookup outside every scope gives the defaults, so
 * content that draws after its root has finished sees them too unless it carries the scope along.
 */
#include "ui-library/components/providers.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/app/test_app.h"
#include "framework/element/canvas.h"
#include "framework/element/div.h"
#include "framework/element/layers.h"
#include "framework/testing/fake_platform_window.h"
#include "framework/window/testing/test_window.h"
#include "framework/window/window_host.h"
#include "ui-library/testing/frames.h"

namespace vorl::components {
namespace {

using fw::testing::TestWindow;

// Both "-" and "_" end the language part, and that part has to match whole: "arx" begins with "ar"
// and is still left to right, as is an empty tag.
TEST(Providers, RightToLeftTags) {
  const std::pair<const char*, bool> cases[] = {
      {"AR", true},     {"ar-EG", true},  {"fa", true},    {"fa_AF", true}, {"ug", true},
      {"ckb-IQ", true}, {"he", true},     {"ur-PK", true}, {"FA-ir", true}, {"en", false},
      {"fr-CA", false}, {"AR-EG", false}, {"", false},     {"arx", false},  {"UG-cn", true},
  };
  for (auto [tag, rtl] : cases) EXPECT_EQ(is_rtl_locale(tag), rtl) << tag;
}

TEST(Providers, WithoutAnyRootLookupsGiveTheDefaults) {
  fw::TestApp t;
  t.update([](fw::App& app) {
    EXPECT_EQ(current_locale_tag(app), (LocaleSetting{"en", false}));
    const TooltipSettings tips = tooltip_provider_config(app);
    // Compared through `count()`, so changing the unit of the duration fails here just as changing
    // its length does.
    EXPECT_EQ(tips.delay.count(), 700);
    EXPECT_EQ(tips.skip_delay.count(), 300);
    EXPECT_FALSE(tips.skip_content_hover || tips.keep_open_on_press || tips.keyboard_focus_only);
  });
}

TEST(Providers, ScopesRestoreTheStackTheyFound) {
  fw::TestApp t;
  t.update([](fw::App& app) {
    auto locale = [](const char* tag) {
      auto e = std::make_shared<ProviderEntry>();
      e->locale = locale_setting(tag);
      return e;
    };
    {
      ProviderScope outer(app, locale("de"));
      {
        // The stack now holds "de" and "ar"; a lookup takes the last entry, so "ar" hides "de"
        // until this scope ends.
        ProviderScope inner(app, locale("ar"));
        EXPECT_EQ(current_locale_tag(app), (LocaleSetting{"ar", true}));
        // A push without a scope of its own, as a faulty subtree might leave behind.
        provider_stack(app).entries.push_back(locale("fr"));
        const ProviderScope empty =
            enter_provider_scope(std::make_shared<ProviderEntry>(), nullptr, app);
        EXPECT_FALSE(empty.pushed()) << "an entry that sets nothing is not pushed";
        EXPECT_TRUE(inner.pushed());
        // These are "de", "ar" and the stray "fr"; the empty entry has added nothing.
        EXPECT_EQ(provider_stack(app).entries.size(), 3u);
      }
      // The inner scope found one entry and cuts the stack back to that length. Popping a single
      // entry would take off only "fr" and leave "ar" in force for the rest of the outer scope.
      EXPECT_EQ(provider_stack(app).entries.size(), 1u);
      EXPECT_EQ(current_locale_tag(app).tag, "de");
    }
    EXPECT_TRUE(provider_stack(app).entries.empty());
  });
}

TEST(Providers, TranslationFollowsTheInnermostLocale) {
  fw::TestApp t;
  t.update([](fw::App& app) {
    // Declared outside the lambda because each call to `text` passes the same arguments; only the
    // entries on the stack differ between the calls.
    const std::pair<std::string_view, std::string_view> slide[] = {{"slide", "3"}};
    const auto text = [&] {
      return std::string(translate_in_current_locale("carousel.goto", slide, app));
    };
    EXPECT_EQ(text(), "Go to slide 3");
    auto german = std::make_shared<ProviderEntry>();
    german->locale = locale_setting("de");
    ProviderScope outer(app, german);
    EXPECT_EQ(text(), "Zu Folie 3 wechseln");
    {
      auto unknown = std::make_shared<ProviderEntry>();
      unknown->locale = locale_setting("xx");
      ProviderScope inner(app, unknown);
      // The unknown tag still hides the German entry around it: the fallback goes straight to
      // English and does not search the outer scopes.
      EXPECT_EQ(text(), "Go to slide 3") << "a tag without a locale ends at English";
    }
    EXPECT_EQ(text(), "Zu Folie 3 wechseln");
    // A key without a text comes back as the key itself, also while the German scope is open.
    EXPECT_EQ(std::string(translate_in_current_locale("missing.key", slide, app)), "missing.key");
  });
}

// Records the locale in force when it paints.
fw::AnyElement locale_probe(std::string* seen) {
  // The first callback runs ahead of painting and its result is handed to the second as the `int`;
  // there is nothing to pass on here, hence the 0. The string behind `seen` is written at paint
  // time, so it has to outlive the window's frames.
  return fw::AnyElement(fw::canvas([](const fw::Bounds&, fw::Window&, fw::App&) { return 0; },
                                   [seen](const fw::Bounds&, int, fw::Window&, fw::App& app) {
                                     *seen = current_locale_tag(app).tag;
                                   })
                            .size(fw::px(10)));
}

// Deferred content is drawn after the tree that holds it, when the root's entry is off the stack
// again. `captured_scope` brings that entry back around its child, so one probe reads "ar" and the
// other falls to the default "en".
TEST(Providers, DeferredContentSeesTheRootsLocaleOnlyWhenCaptured) {
  fw::TestApp t;
  // Declared before the window, so both strings are still there for any paint the window does.
  std::string captured, uncaptured;
  TestWindow w(t, {200, 200}, [&](fw::Window&, fw::App&) {
    return fw::AnyElement(App{.locale = locale_setting("ar")}
                              .child(fw::deferred(captured_scope(locale_probe(&captured)), 1))
                              .child(fw::deferred(locale_probe(&uncaptured), 1)));
  });
  EXPECT_TRUE(vorl::testing::frames_until_quiescent(w));
  EXPECT_EQ(captured, "ar");
  EXPECT_EQ(uncaptured, "en");
}

TEST(Providers, NestedRootDoesNotPadTwice) {
  fw::TestApp t;
  TestWindow w(t, {200, 200}, [&](fw::Window&, fw::App&) {
    return fw::AnyElement(
        App{.id = "outer"}.child(App{.id = "inner"}.child(fw::div().id("content").size_full())));
  });
  // Four different values, so that swapped sides show up in the bounds checked below.
  w.window().set_frame_insets({10, 20, 30, 40});  // top, right, bottom, left
  w.refresh();
  EXPECT_TRUE(vorl::testing::frames_until_quiescent(w));
  auto content = w.find("content");
  ASSERT_TRUE(content);
  // The left and top insets give the origin (40, 10), and 200 - 40 - 20 by 200 - 10 - 30 gives the
  // size 140 by 160. If the inner root padded as well, the origin would be (80, 20) and the size
  // 80 by 120.
  EXPECT_EQ(*content, (fw::Bounds{{40, 10}, {140, 160}}));
  // The outer root fills the inset area with the surface colour.
  EXPECT_EQ(w.style_of("outer")->background,
            fw::Fill(theme::current_resolved_theme(t.app()).surface));
}

// A box in the theme's surface colour as it is when the box renders.
struct SurfaceBox {
  fw::ElementId id;
  // The theme is looked up here and not when the box is built, so the provider around the box at
  // render time decides the colour.
  fw::AnyElement render(fw::Window&, fw::App& app) && {
    return fw::AnyElement(
        fw::div().id(id).size(fw::px(20)).bg(theme::current_resolved_theme(app).surface));
  }
};

TEST(Providers, ThemeProviderGivesItsSubtreeItsOwnThemeOnly) {
  fw::TestApp t;
  // Applied before the observer below is registered, so this change does not count in `told`.
  t.update([](fw::App& app) { theme::apply_theme(app); });
  int told = 0;
  auto sub = theme::observe_resolved_theme(t.app(), [&](fw::App&) { ++told; });
  const theme::ResolvedTheme dark = theme::resolve_theme(theme::default_theme(), true);
  const theme::ResolvedTheme light = theme::resolve_theme(theme::default_theme(), false);
  TestWindow w(t, {200, 200}, [&](fw::Window&, fw::App&) {
    return fw::AnyElement(
        App{}
            .child(Theme{.id = "dark-part", .theme = dark}.child(SurfaceBox{"inside"}))
            .child(SurfaceBox{"outside"}));
  });
  EXPECT_EQ(w.style_of("inside")->background, fw::Fill(dark.surface));
  // This box follows the dark part among the root's children, so an override that outlived its
  // subtree would show here.
  EXPECT_EQ(w.style_of("outside")->background, fw::Fill(light.surface));
  EXPECT_EQ(theme::current_resolved_theme(t.app()), light);
  // The provider overrides the theme for lookups below it and leaves the app's own theme
  // unwritten. A version that switched the app's theme and then switched it back would pass the
  // colour checks but notify the observer.
  EXPECT_EQ(told, 0);
}

TEST(Providers, OverlayLayerOnlyWithAShownEntry) {
  fw::TestApp t;
  // Puts the entry's id into the element id, so entry 2 can be found as "overlay-2" and each entry
  // is told apart by name alone.
  auto renderer = std::make_shared<const OverlayRenderer>(
      [](const OverlayContent&, std::uint64_t id, bool, fw::Window&, fw::App&) {
        return fw::AnyElement(fw::div().id(fw::format_element_id("overlay", id)).size(fw::px(5)));
      });
  TestWindow w(t, {200, 200}, [&](fw::Window&, fw::App&) {
    return fw::AnyElement(App{}.child(fw::div().id("page")));
  });
  const fw::GlobalElementId provider{{"app", "app-overlay-provider"}};
  auto provider_children = [&] {
    std::size_t n = 0;
    // Counts direct children only: the provider's own path has two parts, a child's has three, and
    // anything deeper has more.
    for (const auto& [id, bounds] : w.window().drawn_elements()) {
      if (id.path.size() == 3 && id.starts_with(provider)) ++n;
    }
    return n;
  };
  EXPECT_TRUE(vorl::testing::frames_until_quiescent(w));
  EXPECT_EQ(provider_children(), 1u);  // the page only
  // The two inserts differ only in the last argument, which says whether the entry is shown. The
  // hidden entry still takes id 1, so the shown one gets 2.
  const std::uint64_t hidden =
      t.update([&](fw::App& app) { return insert_overlay(app, renderer, nullptr, true, false); });
  w.draw();
  EXPECT_FALSE(w.find("overlay-1"));
  const std::uint64_t shown =
      t.update([&](fw::App& app) { return insert_overlay(app, renderer, nullptr, true, true); });
  w.draw();
  EXPECT_EQ(hidden, 1u);
  EXPECT_EQ(shown, 2u);
  // Checked again because the layer now exists for entry 2; its presence must not draw the hidden
  // entry along with it.
  EXPECT_FALSE(w.find("overlay-1"));
  EXPECT_TRUE(w.find("overlay-2"));
}

TEST(Providers, ConfirmationsAnswerIndependentlyAndIdsKeepGrowing) {
  fw::TestApp t;
  t.update([](fw::App& app) {
    Confirmation a = confirm(app, {.title = "Delete?"});
    Confirmation b = confirm(app, {.title = "Leave?"});
    EXPECT_EQ(a.id, 1u);
    EXPECT_EQ(b.id, 2u);
    // The later confirmation is answered first, and the two get different outcomes, so a reply
    // sent to the wrong channel cannot go unnoticed.
    answer_overlay(app, b.id, std::any(true));
    dismiss_overlay(app, a.id);
    // The result has three layers: the outer optional tells whether anything has arrived, the
    // expected whether the channel failed, and the inner optional holds the answer.
    EXPECT_EQ(b.answer.try_recv(),
              std::optional(std::expected<std::optional<bool>, fw::ChannelError>(true)));
    // A dismissal does arrive, as an empty answer. It differs from an outer `nullopt`, which would
    // mean that the caller is still waiting.
    EXPECT_EQ(a.answer.try_recv(),
              std::optional(std::expected<std::optional<bool>, fw::ChannelError>(std::nullopt)));

    // An answer of another type counts as none.
    Confirmation c = confirm(app, {.title = "Other"});
    answer_overlay(app, c.id, std::any(std::string("yes")));
    EXPECT_EQ(c.answer.try_recv(),
              std::optional(std::expected<std::optional<bool>, fw::ChannelError>(std::nullopt)));

    remove_overlay(app, c.id);
    remove_overlay(app, a.id);
    // Entries 3 and 1 are gone and only 2 is left, yet the next id is 4: ids are neither reused
    // nor worked out from the entries that remain. An old id can therefore never come to mean a
    // newer overlay.
    EXPECT_EQ(confirm(app, {}).id, 4u);

    // A waiter for a closed or unknown entry is handed back untouched.
    int called = 0;
    // Entry `b` was answered but not removed, so being closed is enough for a waiter to be
    // refused. The callback comes back in the optional, and the caller still has it to run or
    // drop.
    auto handed =
        add_overlay_waiter(app, b.id, [&](std::optional<std::any>, fw::App&) { ++called; });
    EXPECT_TRUE(handed.has_value());
    EXPECT_TRUE(add_overlay_waiter(app, 99, [](std::optional<std::any>, fw::App&) {}).has_value());
    EXPECT_EQ(called, 0);
  });
}

TEST(Providers, ConfirmationRendererDrawsTheInstalledDialogOnlyForThePlaceholder) {
  fw::TestApp t;
  TestWindow w(t, {200, 200}, [&](fw::Window&, fw::App&) { return fw::AnyElement(App{}); });
  const std::uint64_t id =
      t.update([](fw::App& app) { return confirm(app, {.title = "Sure?"}).id; });
  w.draw();
  EXPECT_FALSE(w.find("vorl-confirm-1"));  // no dialog installed: an empty container
  // Installed after the confirmation was opened. The entry already on screen picks the dialog up,
  // so the builder is looked up at each render and not stored when `confirm` is called.
  t.update([](fw::App& app) {
    set_confirm_dialog_builder(app, [](const ConfirmOptions& o, fw::Entity<OverlayStore>,
                                       std::uint64_t id, bool, fw::Window&, fw::App&) {
      EXPECT_EQ(o.title, "Sure?");
      return fw::AnyElement(
          fw::div().id(fw::format_element_id("vorl-confirm", id)).size(fw::px(9)));
    });
  });
  w.refresh();
  EXPECT_TRUE(w.find("vorl-confirm-1"));
  t.update([&](fw::App& app) {
    // Keeps the entry, its id and its renderer and replaces only the content. The renderer then no
    // longer finds the placeholder and leaves the dialog out, although a builder is installed.
    set_overlay_content(app, id, std::make_shared<const std::any>(std::string("other")));
  });
  w.draw();
  EXPECT_FALSE(w.find("vorl-confirm-1"));
}

struct RootView {
  fw::AnyElement render(fw::Window&, fw::Context<RootView>&) {
    return fw::AnyElement(App{}.child(SurfaceBox{"page"}));
  }
};

TEST(Providers, RootFollowsTheDesktopLookAndRepaintsOnce) {
  fw::TestApp t;
  auto platform = fw::testing::install_fake_windows(t.app());
  // The installed callback reads this variable by reference, so assigning to it changes what the
  // desktop reports from then on.
  fw::Appearance look = fw::Appearance::Light;
  t.update([&](fw::App& app) {
    fw::install_desktop_look(app, [&] { return fw::DesktopLook{look, false}; });
    theme::apply_theme(app);
  });
  auto handle = fw::open_window(t.app(), {}, [](fw::Window&, fw::App& app) {
    return fw::AnyView(app.new_entity<RootView>(RootView{}));
  });
  ASSERT_TRUE(handle);
  auto* native = platform->last();
  // The first call draws the pending frame and the second finds nothing left to draw. A root that
  // asked for another frame while rendering would fail the second check.
  EXPECT_TRUE(native->refresh());
  EXPECT_FALSE(native->refresh());  // the first frame settles at once
  // Taken once the first frame has settled, so the later comparison counts only the frames caused
  // by the change of look.
  const auto presents = native->presents();

  // The dark page's fill, from the last drawn frame.
  auto page_fill = [&] {
    return fw::update_window(t.app(), *handle,
                             [](fw::Window& w, fw::PlatformWindow&, fw::App&) {
                               std::vector<std::optional<fw::Fill>> fills;
                               // Gathers the fill of every quad, so comparing with a vector of one
                               // entry also pins the number of quads to one.
                               for (const auto& p : w.scene().primitives) {
                                 if (const auto* q = std::get_if<fw::PaintQuad>(&p.kind)) {
                                   fills.push_back(q->background);
                                 }
                               }
                               return fills;
                             })
        .value();
  };
  const fw::Fill light = theme::resolve_theme(theme::default_theme(), false).surface;
  const fw::Fill dark = theme::resolve_theme(theme::default_theme(), true).surface;
  EXPECT_EQ(page_fill(), std::vector<std::optional<fw::Fill>>{light});

  // Set before the report, so that whoever reads the look in answer to the report already gets the
  // dark one.
  look = fw::Appearance::Dark;
  native->report_appearance(fw::Appearance::Dark);
  EXPECT_TRUE(native->refresh());
  EXPECT_FALSE(native->refresh());
  // One change of look costs one present: the theme and the root's fill change in the same frame.
  EXPECT_EQ(native->presents(), presents + 1);
  EXPECT_TRUE(theme::current_resolved_theme(t.app()).dark);
  EXPECT_EQ(page_fill(), std::vector<std::optional<fw::Fill>>{dark});

  // The same look again: the theme stays as it is, and so does what is drawn.
  int told = 0;
  // Registered after the switch to dark, so only the repeated report could raise `told`.
  auto sub = theme::observe_resolved_theme(t.app(), [&](fw::App&) { ++told; });
  native->report_appearance(fw::Appearance::Dark);
  // The result is left unchecked: whether a frame is drawn does not matter here, only that the
  // theme and the fill stay the same.
  native->refresh();
  EXPECT_EQ(told, 0);
  EXPECT_EQ(page_fill(), std::vector<std::optional<fw::Fill>>{dark});
}

}  // namespace
}  // namespace vorl::components
