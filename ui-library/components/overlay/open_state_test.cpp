/*
 * Calls the open-state hook in a test window through a probe that keeps the latest returned state
 * and logs each report made by the setter. The tests change the probe's inputs, refresh, and push
 * values through the setter. The log and the latest state then show which source decided the value
 * and whether the caller was told.
 */
#include "ui-library/components/overlay/open_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui-library/components/overlay/overlay_testing.h"
#include "ui-library/use/signal.h"

namespace vorl::components {
namespace {

using overlay_testing::full_root;
using overlay_testing::Harness;

struct OpenProbe {
  Harness h;
  std::optional<bool> open;
  std::optional<SignalBinding<bool>> model;
  bool default_open = false;
  bool drawn = true;
  OpenState last;
  std::vector<std::string> log;

  OpenProbe() {
    h.set([this](fw::Window& w, fw::App& a) -> fw::AnyElement {
      if (drawn) {
        w.with_id(fw::ElementId("root"), [&] {
          last = use_controllable_open(
              "modal", open, model, default_open,
              [this](bool v, fw::Window&, fw::App& app) {
                std::string entry = v ? "change true" : "change false";
                // Reads the model at the moment of the report, so a setter that told the caller
                // before writing would log "(model old)".
                if (model) entry += (*model->read)(app) == v ? " (model written)" : " (model old)";
                log.push_back(entry);
              },
              w, a);
        });
      }
      return full_root();
    });
  }
  void set(bool v) {
    // Uses the setter from the latest render; the draw that follows lets the hook run again, so
    // `last.open` shows the outcome.
    h.t.update([&](fw::App& a) { last.set_open(v, h.window(), a); });
    h.win->draw();
  }
};

TEST(OpenState, TheKeptFlagStartsAtTheDefaultAndIsDroppedWithTheElement) {
  OpenProbe p;
  EXPECT_FALSE(p.last.open);
  p.set(true);
  EXPECT_TRUE(p.last.open);
  p.set(true);  // the value it has: nothing
  EXPECT_EQ(p.log, (std::vector<std::string>{"change true"}));
  p.drawn = false;
  // A render that skips the hook drops its keyed state. Had the flag survived, the next render
  // would still give true.
  p.h.refresh();
  p.drawn = true;
  p.default_open = false;
  p.h.refresh();
  EXPECT_FALSE(p.last.open);  // fresh state
}

TEST(OpenState, AControlledFlagOnlyReportsUntilTheCallerPassesItBack) {
  OpenProbe p;
  p.open = true;
  p.h.refresh();
  p.set(false);
  EXPECT_EQ(p.log, (std::vector<std::string>{"change false"}));
  EXPECT_TRUE(p.last.open);  // still open: the caller has not passed false
  p.set(true);
  // The flag passed in is still true, so asking for true is no change and adds no entry.
  EXPECT_EQ(p.log.size(), 1u);
  p.open = false;
  p.h.refresh();
  EXPECT_FALSE(p.last.open);
}

TEST(OpenState, ABoundModelIsWrittenBeforeTheCallerIsTold) {
  OpenProbe p;
  use::Signal<bool> signal(false, p.h.app());
  p.model = signal_value_callbacks(signal);
  p.open = true;  // the model wins over the flag
  p.h.refresh();
  EXPECT_FALSE(p.last.open);
  p.set(true);
  EXPECT_EQ(p.log, (std::vector<std::string>{"change true (model written)"}));
  EXPECT_TRUE(p.last.open);
  p.set(true);
  EXPECT_EQ(p.log.size(), 1u);
}

}  // namespace
}  // namespace vorl::components
