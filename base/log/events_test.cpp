/*
 * Checks that events reach the sink installed last, with fields appended to the message in order,
 * and that without a sink they are dropped.
 */
#include "base/log/events.h"

#include <gtest/gtest.h>

#include "base/testing/captured_events.h"

namespace velpra::log {
namespace {

using testing::CapturedEvent;
using testing::CapturedEvents;

TEST(LogEvents, ReachTheInstalledSinkWithTheirFieldsInOrder) {
  // Copied out of the capture so that the comparison can run after it has ended. Only the event
  // emitted between the two captures' ends is expected, so inner must have kept its two from
  // outer.
  std::vector<CapturedEvent> outer_events;
  {
    CapturedEvents outer;
    {
      CapturedEvents inner;
      warn("velpra::archives", "a library folder's series could not be saved",
           {{"error", "Empty.cbz: not a zip"}, {"folder", "/m"}});
      info("velpra::x", "plain");
      EXPECT_EQ(inner.events(),
                (std::vector<CapturedEvent>{
                    {Level::Warn, "velpra::archives",
                     "a library folder's series could not be saved error=Empty.cbz: not a zip "
                     "folder=/m"},
                    {Level::Info, "velpra::x", "plain"}}));
    }
    // The sink before comes back when a capture ends.
    emit(Level::Error, "velpra::y", "after", {{"n", ""}});
    outer_events = outer.events();
  }
  EXPECT_EQ(outer_events, (std::vector<CapturedEvent>{{Level::Error, "velpra::y", "after n="}}));
}

TEST(LogEvents, WithoutASinkGoNowhere) {
  const EventSink before = set_event_sink({});
  warn("velpra::x", "dropped");
  // Puts the earlier sink back and, through the returned one, checks that none was installed
  // meanwhile.
  EXPECT_FALSE(set_event_sink(before));
}

}  // namespace
}  // namespace velpra::log
