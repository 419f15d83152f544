/*
 * Runs `launch_app` on an app with fake windows, one fake display and a scratch settings folder,
 * then reads back the windows, globals, log records and stored placement. `Fixture::config` gives
 * a complete configuration, and a test changes the one part it is about before passing it to
 * `Fixture::launch`. Pixel conversion and the list of steps are also checked directly, without a
 * launch.
 */
#include "ui-library/launch/launch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/images/png.h"
#include "framework/app/test_app.h"
#include "framework/element/div.h"
#include "framework/testing/fake_platform_window.h"
#include "framework/window/keymap.h"
#include "framework/window/window.h"
#include "ui-library/components/icon_collection.h"
#include "ui-library/testing/scratch.h"
#include "ui-library/use/framework_window_system.h"
#include "ui-library/use/storage.h"
#include "ui-library/use/window_hook.h"
#include "ui-library/use/window_placement.h"

namespace vorl::launch {
namespace {

// Prefix `demo` and icon `dot` make the name `i-demo-dot` that the launch callback looks up.
constexpr std::string_view kCollection =
    R"({"prefix":"demo","width":24,"height":24,"icons":{"dot":{"body":"<circle cx=\"12\" cy=\"12\" r=\"4\"/>"}}})";

struct View {
  fw::AnyElement render(fw::Window&, fw::Context<View>&) {
    fw::Div d;
    d.id("root");
    return fw::AnyElement(std::move(d));
  }
};

// An app on fake windows with the framework's window system over the fake display.
struct Fixture {
  // Declared first and so destroyed last: the folder outlives the app that keeps its settings
  // there.
  vorl::testing::ScratchFolder settings;
  fw::TestApp t;
  std::shared_ptr<fw::testing::FakeWindowPlatform> windows;
  std::vector<std::string> order;

  Fixture() {
    t.update([&](fw::App& app) {
      // Must precede the launch, which reads the remembered placement from this folder.
      use::set_storage_folder(app, settings.path());
      windows = fw::testing::install_fake_windows(app);
      const fw::Display display = windows->options().display;
      // Reports the fake platform's own display, so the centring works from known numbers and not
      // from the machine's screen.
      use::set_window_system(app, use::framework_window_system(app, [display] {
                               return std::vector<fw::Display>{display};
                             }));
    });
  }

  LaunchConfig config() {
    LaunchConfig c;
    c.app_id = "com.example.demo";
    c.title = "Demo";
    // `run_app` is what reads this field and `single_instance`. The tests enter at `launch_app`,
    // so both are merely switched off here.
    c.log_name.reset();
    c.single_instance = false;
    c.icon_collections = {kCollection};
    // Notes what exists at the moment the callback runs, which lets one string prove the order of
    // three stages. It captures `this`, so the fixture must outlive the launch.
    c.on_launch.push_back([this](fw::App& app) {
      order.push_back(std::string("launch; icon ") +
                      (components::lookup_icon_svg(app, "i-demo-dot") ? "found" : "missing") +
                      "; windows " + std::to_string(fw::windows(app).size()));
    });
    c.window = MainWindow{{1180, 760}, [](fw::Window&, fw::App& app) {
                            return fw::AnyView(app.new_entity<View>(View{}));
                          }};
    return c;
  }

  void launch(LaunchConfig c) {
    t.update([&](fw::App& app) { launch_app(app, std::move(c), use::Unguarded{}); });
    // Lets the tasks started by the launch run until none can go further, before the test looks at
    // the result.
    t.run_until_parked();
  }
};

TEST(Launch, InitialisesRegistersRunsCallbacksThenOpensTheWindowCentred) {
  Fixture f;
  f.launch(f.config());
  EXPECT_EQ(f.order, std::vector<std::string>{"launch; icon found; windows 0"});
  ASSERT_EQ(f.windows->windows().size(), 1u);
  const auto* window = f.windows->windows().front();
  EXPECT_EQ(window->title(), "Demo");
  // 1920 × 1040 visible: centred at (370, 140).
  EXPECT_EQ(window->bounds(), (fw::Bounds{{370, 140}, {1180, 760}}));
  f.t.update([](fw::App& app) {
    EXPECT_TRUE(fw::is_action_registered(app, "vorl_focus::FocusNext"));
    EXPECT_TRUE(app.has_global<AnnounceHook>());
  });
}

TEST(Launch, WithoutATitleTheWindowIsNamedByTheAppAndWithoutAWindowNoneOpens) {
  {
    Fixture f;
    auto c = f.config();
    c.title.reset();
    f.launch(std::move(c));
    ASSERT_EQ(f.windows->windows().size(), 1u);
    EXPECT_EQ(f.windows->windows().front()->title(), "com.example.demo");
  }
  {
    Fixture f;
    auto c = f.config();
    c.window.reset();
    f.launch(std::move(c));
    EXPECT_TRUE(f.windows->windows().empty());
    // The callback has run even though no window opened.
    EXPECT_EQ(f.order.size(), 1u);
  }
}

TEST(Launch, TheRememberedPlacementIsUsedAndKeptUpToDate) {
  Fixture f;
  // Written before the launch because the placement is read while the window is being opened. Its
  // size differs from the default 1180 × 760, so the bounds show which source was used.
  vorl::testing::write_file(
      f.settings / "main-window.json",
      R"({"last":{"bounds":{"origin":{"x":100,"y":50},"size":{"width":800,"height":600}}}})");
  f.launch(f.config());
  ASSERT_EQ(f.windows->windows().size(), 1u);
  auto* window = f.windows->windows().front();
  EXPECT_EQ(window->bounds(), (fw::Bounds{{100, 50}, {800, 600}}));
  // The desktop moves the window, then maximises it.
  window->move_to({200, 80});
  window->maximize();
  window->report_moved_or_mode_changed();
  // Reads the signal afresh at each call, since the value changes as the clock moves.
  auto last = [&] {
    return f.t.update([](fw::App& app) {
      return use::window_placement_signal("main-window", app).get_untracked(app).last;
    });
  };
  // One millisecond short of the delay the old origin (100, 50) must still stand; the next
  // millisecond completes the delay and the new one appears.
  f.t.advance_clock(use::kPlacementRecordDelay - std::chrono::milliseconds(1));
  EXPECT_EQ(last()->bounds.origin, (use::Point{100, 50})) << "recorded once the window rests";
  f.t.advance_clock(std::chrono::milliseconds(1));
  ASSERT_TRUE(last().has_value());
  EXPECT_EQ(last()->bounds.origin, (use::Point{200, 80}));
  // Being maximised is kept as a flag beside the bounds, which still hold the origin the window
  // was moved to.
  EXPECT_TRUE(last()->maximized);
}

TEST(Launch, AnIconIsPremultipliedAndSwappedToBgra) {
  // One half-transparent red pixel and one opaque blue one. Red becomes (255 × 128 + 127) / 255 =
  // 128 and moves to the third byte; blue stays 255 and moves to the first.
  velpra::images::RgbaImage image{
      .width = 2, .height = 1, .pixels = {255, 0, 0, 128, 0, 0, 255, 255}};
  const auto render = premultiplied_bgra(image);
  ASSERT_TRUE(render);
  EXPECT_EQ(render->frames.front().bgra,
            (std::vector<std::uint8_t>{0, 0, 128, 128, 255, 0, 0, 255}));

  Fixture f;
  // Sends the same pixels through a real PNG, so the launch must decode them and arrive at the
  // same bytes as the direct call.
  auto png = velpra::images::encode_png(image);
  ASSERT_TRUE(png);
  auto c = f.config();
  // The span does not own the bytes: `png` has to live until the launch returns.
  c.icon = std::span<const std::uint8_t>(*png);
  f.launch(std::move(c));
  f.t.update([](fw::App& app) {
    const auto* icon = app.try_global<AppIcon>();
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->render->frames.front().bgra,
              (std::vector<std::uint8_t>{0, 0, 128, 128, 255, 0, 0, 255}));
  });
}

TEST(Launch, AnIconThatIsNotAPngIsLoggedAndLeftOut) {
  Fixture f;
  vorl::testing::LogCapture log;
  // Just the signature of another image format. Whether decoding fails or reports that format, the
  // logged message begins the same way.
  const std::uint8_t not_png[] = {'G', 'I', 'F', '8', '9', 'a'};
  auto c = f.config();
  c.icon = std::span<const std::uint8_t>(not_png);
  f.launch(std::move(c));
  f.t.update([](fw::App& app) { EXPECT_EQ(app.try_global<AppIcon>(), nullptr); });
  bool logged = false;
  for (const auto& r : log.records())
    logged |= r.target == "vorl_ui::launch" && r.level == fw::log::Level::Error &&
              r.message.starts_with("the app icon is not a PNG: ");
  EXPECT_TRUE(logged);
  // The launch carried on to the window in spite of the icon.
  EXPECT_EQ(f.windows->windows().size(), 1u);
}

TEST(LaunchDeathTest, ACollectionThatDoesNotParseStopsTheProgram) {
  // The statement runs in a child process, so the fixture is built inside it and the panic does
  // not end the test run. The text is matched against what the child writes to its error output.
  EXPECT_DEATH(
      {
        Fixture f;
        auto c = f.config();
        c.icon_collections = {"{not json"};
        f.launch(std::move(c));
      },
      "embedded icon collection is not IconifyJSON: ");
}

TEST(Launch, TheInitialisationRunsItsStepsInOrder) {
  const auto steps = library_init_steps();
  const std::vector<std::string_view> names = {"fonts",
                                               "icons",
                                               "text input bindings",
                                               "markdown bindings",
                                               "focus bindings",
                                               "file explorer bindings",
                                               "theme",
                                               "router bindings",
                                               "announce hook",
                                               "leave prompt hook"};
  ASSERT_EQ(steps.size(), names.size());
  for (std::size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(steps[i].name, names[i]);
  // Static because the steps are plain function pointers, whose lambdas can capture nothing. It is
  // cleared first so that a repeated run starts empty.
  static std::vector<int> ran;
  ran.clear();
  // The first step records 1 only if the library's actions are registered by then, so {1, 2}
  // proves both that they come first and that the steps keep their order.
  const InitStep recording[] = {
      {"a",
       +[](fw::App& app) {
         ran.push_back(fw::is_action_registered(app, "vorl_focus::FocusNext") ? 1 : 0);
       }},
      {"b", +[](fw::App&) { ran.push_back(2); }}};
  fw::TestApp t;
  t.update([&](fw::App& app) { init_component_library(app, recording); });
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace vorl::launch
