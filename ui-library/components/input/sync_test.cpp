/*
 * Checks that applying props to an input state notifies observers just when the layout is
 * affected, that the input type sets the character filter and the disabled flag, and that storing
 * a painted layout asks for another frame when a textarea's rows or content height changed. The
 * sync tests use a fixture that applies the props, lets queued work run and returns the
 * notifications counted. State carries over between the calls of one test, so the order of the
 * steps matters.
 */
#include "ui-library/components/input/sync.h"

#include <gtest/gtest.h>

#include "framework/app/test_app.h"
#include "framework/window/window.h"
#include "ui-library/components/input/edit.h"
#include "ui-library/components/input/text_element.h"

namespace vorl::components {
namespace {

struct SyncFixture {
  fw::TestApp t;
  fw::Window window{t.app()};
  fw::Entity<InputState> state = new_input_state_with_str(t.app(), "Name");
  int notes = 0;
  // The observer captures `this`, so the fixture must stay at one address while the subscription
  // lives.
  fw::Subscription sub =
      t.app().observe(state, [this](const fw::Entity<InputState>&, fw::App&) { ++notes; });

  int sync(const InputSyncProps& props) {
    notes = 0;
    state.update(t.app(), [&](InputState& s, fw::Context<InputState>& cx) {
      sync_input_props(s, cx, props);
    });
    // The count is read after queued work has run; reading it earlier could miss a notification.
    t.run_until_parked();
    return notes;
  }
  const InputState& s() { return state.read(t.app()); }
};

TEST(InputSync, OnlyLayoutChangesNotify) {
  SyncFixture f;
  InputSyncProps props;
  props.placeholder = shared_text("Name");
  props.max_length = 4;
  EXPECT_EQ(f.sync(props), 0);
  EXPECT_EQ(f.s().max_length, 4u);
  EXPECT_EQ(f.sync(props), 0);
  props.placeholder = shared_text("Full name");
  EXPECT_EQ(f.sync(props), 1);
  EXPECT_EQ(f.sync(props), 0);

  props.input_type = InputType::password;
  // A dummy line lets the check below see that the change to a masked field drops the stored
  // lines.
  f.state.update(f.t.app(),
                 [](InputState& s, fw::Context<InputState>&) { s.lines.push_back({}); });
  EXPECT_EQ(f.sync(props), 1);
  EXPECT_TRUE(f.s().masked);
  EXPECT_TRUE(f.s().lines.empty());

  f.state.update(f.t.app(), [](InputState& s, fw::Context<InputState>&) { s.multi_line = true; });
  EXPECT_EQ(f.sync(props), 1);
  EXPECT_FALSE(f.s().multi_line);
}

TEST(InputSync, TypesFilterAndDisable) {
  SyncFixture f;
  InputSyncProps props;
  props.input_type = InputType::number;
  f.sync(props);
  f.state.update(f.t.app(), [&](InputState& s, fw::Context<InputState>& cx) {
    insert_input_text(s, f.window, cx, "12e-3");
    insert_input_text(s, f.window, cx, "a +1, .5E");
  });
  // The first string passes whole; from the second the filter drops the letter a, the spaces and
  // the comma, leaving "+1.5E".
  EXPECT_EQ(*f.s().text, "12e-3+1.5E");

  for (auto type : {InputType::email, InputType::url, InputType::search, InputType::tel}) {
    props.input_type = type;
    f.sync(props);
    // The number filter set earlier must be gone after a change to each of these types.
    EXPECT_FALSE(f.s().char_filter);
    EXPECT_FALSE(f.s().disabled);
  }
  props.input_type = InputType::file;
  f.sync(props);
  EXPECT_TRUE(f.s().disabled);
  props.input_type = InputType::text;
  props.disabled = true;
  f.sync(props);
  EXPECT_TRUE(f.s().disabled);
}

TEST(InputSync, WriteBackAsksForAFrameOnlyWhenTheTextareaChanged) {
  SyncFixture f;
  f.state.update(f.t.app(), [](InputState& s, fw::Context<InputState>&) { s.multi_line = true; });
  auto store = [&](float width, float content) {
    bool asked = false;
    f.state.update(f.t.app(), [&](InputState& s, fw::Context<InputState>& cx) {
      InputTextLayout layout;
      layout.lines.resize(1);
      layout.content_height = content;
      layout.display_text = shared_text({});
      asked = store_input_layout(s, cx, std::move(layout), {{0, 0}, {width, 40}});
    });
    return asked;
  };
  EXPECT_TRUE(store(100, 20));  // rows 0 → 1
  EXPECT_FALSE(store(100, 20));
  EXPECT_FALSE(store(120, 20));  // a new width with the same rows and heights
  EXPECT_TRUE(store(120, 40));  // a new content height
  EXPECT_FALSE(store(120, 40));
  EXPECT_TRUE(f.s().last_bounds);
}

}  // namespace
}  // namespace vorl::components
