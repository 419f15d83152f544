/*
 * Runs one series of sets and clears against a single app and checks, after each step, whether the
 * registry exists, the order of its ids and the running count of notifications. The steps build on
 * each other, so their order matters.
 */
#include "ui-library/components/transform.h"

#include <gtest/gtest.h>

#include "framework/app/test_app.h"

namespace vorl::components {
namespace {

TEST(ElementTransforms, SetClearAndNotify) {
  fw::TestApp t;
  fw::App& app = t.app();
  int told = 0;
  auto watch = app.observe_global<ElementTransformRegistry>([&](fw::App&) { ++told; });
  auto ids = [&] {
    std::vector<fw::ElementId> out;
    for (const auto& [id, v] : app.global<ElementTransformRegistry>().records) out.push_back(id);
    return out;
  };
  struct Step {
    const char* name;
    const char* id;
    ElementTransform value;
    bool exists;
    std::vector<fw::ElementId> order;
    int told;
  } steps[] = {
      {"clear before anything", "a", {0, 0, 2}, false, {}, 0},
      {"set a", "a", {0.5f, 1, 0}, true, {"a"}, 1},
      {"set b", "b", {1, 0, 0}, true, {"a", "b"}, 2},
      {"set c", "c", {1, 0, 7}, true, {"a", "b", "c"}, 3},
      {"set a again in place", "a", {0.75f, 0, 1}, true, {"a", "b", "c"}, 4},
      {"clear b keeps order", "b", {0, 0, 2}, true, {"a", "c"}, 5},
      {"clear unknown still notifies", "zz", {0, 0, 2}, true, {"a", "c"}, 6},
  };
  for (const auto& s : steps) {
    t.update([&](fw::App& a) { register_element_transform(s.id, s.value, a); });
    EXPECT_EQ(app.has_global<ElementTransformRegistry>(), s.exists) << s.name;
    // The ids are read only when the step expects a registry, since the first step leaves none to
    // read.
    if (s.exists) { EXPECT_EQ(ids(), s.order) << s.name; }
    EXPECT_EQ(told, s.told) << s.name;
  }
  // Setting a again replaced 0.5 with 0.75 in the front record, and the later clears left it
  // alone.
  EXPECT_EQ(app.global<ElementTransformRegistry>().records.front().second,
            (ElementTransform{0.75f, 0, 1}));
}

}  // namespace
}  // namespace vorl::components
