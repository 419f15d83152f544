// A component becomes its element without copies: a temporary is moved once into the element, a
// named one is copied once and stays as it was.
#include "framework/element/element.h"

#include <gtest/gtest.h>

#include "framework/element/div.h"

namespace fw {
namespace {

struct Counts {
  int copies = 0, moves = 0;
};

struct Counted {
  Counts* counts;
  std::string label = "kept";
  explicit Counted(Counts* c) : counts(c) {}
  Counted(const Counted& o) : counts(o.counts), label(o.label) { ++counts->copies; }
  Counted(Counted&& o) noexcept : counts(o.counts), label(std::move(o.label)) { ++counts->moves; }
  Counted& operator=(const Counted&) = delete;
  Counted& operator=(Counted&&) = delete;
  AnyElement render(Window&, App&) && { return div(); }
};

TEST(ComponentElement, ATemporaryIsMovedOnceAndANamedOneCopiedOnce) {
  Counts moved;
  AnyElement a(Counted{&moved});
  EXPECT_EQ(moved.copies, 0);
  EXPECT_EQ(moved.moves, 1);

  Counts copied;
  Counted named(&copied);
  AnyElement b(named);
  EXPECT_EQ(copied.copies, 1);
  EXPECT_EQ(copied.moves, 0);
  EXPECT_EQ(named.label, "kept");
}

}  // namespace
}  // namespace fw
