// Text inputs in a real window on an X server (Xvfb), on the system clipboard: text typed through
// xdotool (a character beyond ASCII from the keyboard map included), Backspace, Shift+arrows,
// Ctrl+C in one field and Ctrl+V in another, Ctrl+A and Ctrl+X, and text pasted from and copied to
// another program (xclip); over AT-SPI (a session bus of the test's own) a screen reader finds a
// text field named by its placeholder with its text, caret and selection, and a password field
// reading as bullets. Skipped with a message where the X server, xdotool, xclip, the bus or pyatspi
// is missing, or when other tests run in the same process (Qt would stay on this server; ctest
// gives each test its own).

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "framework/element/div.h"
#include "framework/platform/qt/qt_clipboard.h"
#include "framework/platform/qt/testing/atspi_find.h"
#include "framework/platform/qt/testing/child_process.h"
#include "framework/platform/qt/testing/real_window_app.h"
#include "framework/platform/qt/testing/real_window_session.h"
#include "framework/window/window_host.h"
#include "ui-library/components/action/catalog.h"
#include "ui-library/components/input/input.h"
#include "ui-library/components/input/view.h"
#include "ui-library/testing/scratch.h"
#include "ui-library/theme/design.h"
#include "ui-library/use/system.h"

namespace vorl::components {
namespace {

// "Name", "Notes" and "Password" one above the other.
struct FieldsPage {
  fw::Entity<InputState> name, notes, secret;
  fw::AnyElement render(fw::Window& window, fw::Context<FieldsPage>& cx) {
    return fw::AnyElement(
        fw::div()
            .size_full()
            .bg(fw::rgb(0xffffff))
            .flex()
            .flex_col()
            .items_start()
            .gap(fw::px(12))
            .p(fw::px(20))
            .child(new_input("name", name).with_placeholder("Name").render(window, cx))
            .child(new_input("notes", notes).with_placeholder("Notes").render(window, cx))
            .child(new_input("secret", secret)
                       .with_placeholder("Password")
                       .with_input_type(InputType::password)
                       .render(window, cx)));
  }
};

struct RealFields {
  fw::testing::RealWindowApp started;
  std::optional<fw::WindowHandle> window;
  std::optional<fw::Entity<InputState>> name, notes, secret;

  void open() {
    started = fw::testing::start_real_window_app();
    if (!started.app) return;
    started.app->update([&](fw::App& a) {
      theme::apply_theme(a);
      register_library_actions(a);
      register_text_input_bindings(a);
      use::set_clipboard(a, fw::platform::make_qt_clipboard());
      name = new_input_state_with_str(a);
      notes = new_input_state_with_str(a);
      secret = new_input_state_with_str(a);
    });
    auto h = started.app->update([&](fw::App& a) {
      return fw::open_window(
          a,
          {.title = "velpra-text-input",
           .bounds = fw::Bounds{{0, 0}, {400, 240}},
           .decorations = fw::WindowDecorations::Server},
          [this](fw::Window&, fw::App& a) {
            return fw::AnyView(a.new_entity<FieldsPage>(FieldsPage{*name, *notes, *secret}));
          });
    });
    if (h) window = *h;
  }
  bool run_until(const std::function<bool()>& done, int seconds = 10) {
    return fw::testing::run_real_until(started, done, std::chrono::seconds(seconds));
  }
  bool shown() { return fw::testing::drawn_bounds(*started.app, *window, "secret").has_value(); }
  // "x y" of the element's centre, in window pixels.
  std::string at(const fw::ElementId& id) {
    const fw::Bounds b = *fw::testing::drawn_bounds(*started.app, *window, id);
    return std::to_string(static_cast<int>(b.origin.x + b.size.width / 2)) + " " +
           std::to_string(static_cast<int>(b.origin.y + b.size.height / 2));
  }
  std::string text(const fw::Entity<InputState>& s) {
    return started.app->update([&](fw::App& a) { return *s.read(a).text; });
  }
  ByteRange selection(const fw::Entity<InputState>& s) {
    return started.app->update([&](fw::App& a) { return s.read(a).selected_range; });
  }
  bool focused(const fw::Entity<InputState>& s) {
    return fw::update_window(*started.app, *window,
                             [&](fw::Window& w, fw::PlatformWindow&, fw::App& a) {
                               return s.read(a).focus_handle.is_focused(w);
                             })
        .value_or(false);
  }
  void activate() {
    fw::update_window(*started.app, *window,
                      [](fw::Window&, fw::PlatformWindow& n, fw::App&) { n.activate(); });
  }
  void close() {
    started.app->update([&](fw::App& a) { fw::remove_window(a, *window); });
    started.app->shutdown();
  }
};

using fw::testing::xdotool;

// Clicks the field and waits until it holds the focus.
bool click_into(RealFields& f, const std::string& display, const fw::ElementId& id,
                const fw::Entity<InputState>& state) {
  return xdotool(display, "search --name velpra-text-input mousemove --window %1 " + f.at(id) +
                              " click 1") &&
         f.run_until([&] { return f.focused(state); });
}

TEST(InputRealWindow, TypingSelectionAndTheClipboardBetweenTwoFields) {
  fw::testing::RealWindowSession session({.xdotool = true});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();
  RealFields f;
  f.open();
  ASSERT_TRUE(f.started.app);
  ASSERT_TRUE(f.window);
  ASSERT_TRUE(f.run_until([&] { return f.shown(); }));
  f.activate();
  const std::string& d = session.display();
  ASSERT_TRUE(xdotool(d, "search --sync --name velpra-text-input windowfocus %1"));
  ASSERT_TRUE(click_into(f, d, "name", *f.name));

  // "¦" is on the fourth level of the US map's extra key (AltGr+Shift+<): a character beyond
  // ASCII through the keyboard map. (Letters such as é would need a changed map, which this X
  // server does not take.)
  ASSERT_TRUE(xdotool(d, "type --delay 40 caf\xC2\xA6"));
  ASSERT_TRUE(f.run_until([&] { return f.text(*f.name) == "caf\xC2\xA6"; })) << f.text(*f.name);
  // Backspace takes the whole character (two bytes), then it is typed again.
  ASSERT_TRUE(xdotool(d, "key BackSpace"));
  ASSERT_TRUE(f.run_until([&] { return f.text(*f.name) == "caf"; })) << f.text(*f.name);
  ASSERT_TRUE(xdotool(d, "type --delay 40 \xC2\xA6"));
  ASSERT_TRUE(f.run_until([&] { return f.text(*f.name) == "caf\xC2\xA6"; })) << f.text(*f.name);

  // Shift+Left twice selects "f¦" backwards from the end.
  ASSERT_TRUE(xdotool(d, "key --delay 40 shift+Left shift+Left"));
  EXPECT_TRUE(f.run_until([&] { return f.selection(*f.name) == ByteRange{2, 5}; }));

  // Copied here, pasted into the other field through the system clipboard.
  ASSERT_TRUE(xdotool(d, "key ctrl+c"));
  ASSERT_TRUE(click_into(f, d, "notes", *f.notes));
  ASSERT_TRUE(xdotool(d, "key ctrl+v"));
  EXPECT_TRUE(f.run_until([&] { return f.text(*f.notes) == "f\xC2\xA6"; })) << f.text(*f.notes);

  // Select all and cut: the field empties and the clipboard keeps the text for another paste.
  ASSERT_TRUE(xdotool(d, "type --delay 40 !"));
  ASSERT_TRUE(f.run_until([&] { return f.text(*f.notes) == "f\xC2\xA6!"; }));
  ASSERT_TRUE(xdotool(d, "key --delay 40 ctrl+a ctrl+x"));
  EXPECT_TRUE(f.run_until([&] { return f.text(*f.notes).empty(); })) << f.text(*f.notes);
  ASSERT_TRUE(click_into(f, d, "name", *f.name));
  ASSERT_TRUE(xdotool(d, "key --delay 40 End ctrl+v"));
  EXPECT_TRUE(f.run_until([&] {
    return f.text(*f.name) ==
           "caf\xC2\xA6"
           "f\xC2\xA6!";
  })) << f.text(*f.name);
  f.close();
}

// The clipboard as xclip reads it, the app's loop turning meanwhile (it may be the owner), asked
// until `wanted` holds of it, for a few seconds.
std::optional<std::string> clipboard_seen_by_xclip(
    RealFields& f, const std::function<bool(const std::string&)>& wanted) {
  std::optional<std::string> seen;
  for (int attempt = 0; attempt < 50; ++attempt) {
    fw::testing::ChildProcess p;
    if (!p.start({"xclip", "-o", "-selection", "clipboard"})) return std::nullopt;
    seen.reset();
    if (!f.run_until([&] { return p.finished(); }, 2)) {
      // A read that hangs (it asked while the owner changed) is stopped and asked again.
      kill(p.pid, SIGKILL);
      f.run_until([&] { return p.finished(); });
      continue;
    }
    if (p.status == 0) seen = p.output();
    if (seen && wanted(*seen)) break;
    // A moment before the next try, the loop turning.
    const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    f.run_until([&] { return std::chrono::steady_clock::now() >= next; });
  }
  return seen && wanted(*seen) ? seen : std::nullopt;
}

TEST(InputRealWindow, PasteFromAndCopyToAnotherProgram) {
  fw::testing::RealWindowSession session({.xdotool = true});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();
  if (std::system("command -v xclip >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "xclip is missing (install Debian's xclip to run this test)";
  }
  RealFields f;
  f.open();
  ASSERT_TRUE(f.started.app);
  ASSERT_TRUE(f.window);
  ASSERT_TRUE(f.run_until([&] { return f.shown(); }));
  f.activate();
  const std::string& d = session.display();
  ASSERT_TRUE(xdotool(d, "search --sync --name velpra-text-input windowfocus %1"));
  ASSERT_TRUE(click_into(f, d, "notes", *f.notes));

  // xclip owns the clipboard, in the foreground, until it is stopped.
  vorl::testing::ScratchFolder scratch;
  vorl::testing::write_file(scratch / "clip.txt", "from outside \xE2\x9C\x93\nsecond line");
  fw::testing::ChildProcess owner;
  ASSERT_TRUE(owner.start(
      {"xclip", "-quiet", "-selection", "clipboard", "-i", (scratch / "clip.txt").string()}));
  auto outside = [](const std::string& t) { return t.starts_with("from outside"); };
  ASSERT_TRUE(clipboard_seen_by_xclip(f, outside).has_value());
  // A single-line field turns the line break into a space.
  ASSERT_TRUE(xdotool(d, "key ctrl+v"));
  EXPECT_TRUE(f.run_until([&] {
    return f.text(*f.notes) == "from outside \xE2\x9C\x93 second line";
  })) << f.text(*f.notes);
  kill(owner.pid, SIGTERM);
  f.run_until([&] { return owner.finished(); });

  // Copied here, read by the other program.
  ASSERT_TRUE(xdotool(d, "key --delay 40 ctrl+Left ctrl+shift+Left ctrl+c"));
  ASSERT_TRUE(f.run_until([&] { return f.selection(*f.notes).end > f.selection(*f.notes).start; }));
  const auto copied = clipboard_seen_by_xclip(f, [&](const std::string& t) { return !outside(t); });
  EXPECT_EQ(copied.value_or(""), "second ");
  f.close();
}

TEST(InputRealWindow, ScreenReaderReadsTextCaretSelectionAndBullets) {
  fw::testing::RealWindowSession session({.xdotool = true, .screen_reader = true});
  if (!session.skip_reason().empty()) GTEST_SKIP() << session.skip_reason();
  RealFields f;
  f.open();
  ASSERT_TRUE(f.started.app);
  ASSERT_TRUE(f.window);
  // The loop wakes now and then to see whether the script is done.
  fw::Task<void> tick = f.started.app->spawn([](fw::AsyncApp cx) -> fw::Task<void> {
    for (;;) co_await cx.foreground().timer(std::chrono::milliseconds(20));
  });
  ASSERT_TRUE(f.run_until([&] { return f.shown(); }));
  f.activate();
  const std::string& d = session.display();
  ASSERT_TRUE(xdotool(d, "search --sync --name velpra-text-input windowfocus %1"));
  ASSERT_TRUE(click_into(f, d, "name", *f.name));
  ASSERT_TRUE(xdotool(d, "type --delay 40 hello"));
  ASSERT_TRUE(xdotool(d, "key --delay 40 shift+Left shift+Left"));
  ASSERT_TRUE(f.run_until([&] { return f.selection(*f.name) == ByteRange{3, 5}; }));
  ASSERT_TRUE(click_into(f, d, "secret", *f.secret));
  ASSERT_TRUE(xdotool(d, "type --delay 40 s3cret"));
  ASSERT_TRUE(f.run_until([&] { return f.text(*f.secret) == "s3cret"; }));

  auto read = [&](const std::string& name) {
    return fw::testing::find_node_over_atspi(
        name, "20", [&](const auto& done, int seconds) { return f.run_until(done, seconds); },
        true);
  };
  const auto field = read("Name");
  if (field == "no pyatspi") GTEST_SKIP() << "python3-pyatspi is not installed";
  // Offsets in characters: the caret at the start of the selection "lo".
  EXPECT_EQ(field, "text\tName\thello\t3\t3 5\n");
  EXPECT_EQ(read("Password"), "text\tPassword\t\u2022\u2022\u2022\u2022\u2022\u2022\t6\t-\n");
  tick = {};
  f.close();
}

}  // namespace
}  // namespace vorl::components
