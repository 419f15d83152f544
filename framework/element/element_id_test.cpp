// Child ids made again and again share kept nodes; each stays the id it was made as. Equal ids
// hash equal, and ids a letter apart hash apart.
#include "framework/element/element_id.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fw {
namespace {

TEST(ChildIds, IdsMadeAgainAreEqualAndEarlierOnesStayThemselves) {
  // More ids than nodes are kept, so that later ones take the slots of earlier ones.
  const ElementId parents[] = {ElementId("menu"), ElementId("button", 3), child_id("list", "row")};
  std::vector<ElementId> made;
  std::vector<std::string> names;
  for (const ElementId& parent : parents) {
    for (int i = 0; i < 6000; ++i) {
      made.push_back(child_id(parent, "item-" + std::to_string(i)));
      names.push_back(to_string(parent) + "/item-" + std::to_string(i));
    }
  }
  for (std::size_t i = 0; i < made.size(); ++i) {
    ASSERT_EQ(to_string(made[i]), names[i]);
    const auto& parent = parents[i / 6000];
    const ElementId again = child_id(parent, "item-" + std::to_string(i % 6000));
    EXPECT_EQ(again, made[i]);
    EXPECT_EQ(hash_value(again), hash_value(made[i]));
    EXPECT_NE(child_id(parent, "item-" + std::to_string(i % 6000 + 1)), made[i]);
  }
}

TEST(IdHashes, EqualIdsHashEqualAndIdsOneLetterApartDiffer) {
  // Short texts and long ones are hashed differently: both sides of the border.
  struct Case {
    ElementId a, b;
  };
  const Case cases[] = {
      {ElementId("card"), ElementId("cart")},
      {ElementId(""), ElementId("a")},
      {ElementId("sixteen-letters!"), ElementId("sixteen-letters?")},
      {ElementId("seventeen-letters"), ElementId("seventeen-letterz")},
      {ElementId("a much longer id text than most"), ElementId("a much longer id text than mosT")},
      {ElementId("card", 7), ElementId("cart", 7)},
      {ElementId("card", 7), ElementId("card", 8)},
      {ElementId("card"), ElementId("card", 0)},
      {child_id("list", "row"), child_id("list", "raw")},
      {child_id("list", "row"), ElementId("list/row")},
  };
  for (const auto& [a, b] : cases) {
    SCOPED_TRACE(to_string(a) + " against " + to_string(b));
    EXPECT_EQ(hash_value(a), hash_value(ElementId(a)));
    EXPECT_NE(a, b);
    EXPECT_NE(hash_value(a), hash_value(b));
  }
}

}  // namespace
}  // namespace fw
