// Child ids made again and again share kept nodes; each stays the id it was made as. Equal ids
// hash equal, and ids a letter apart hash apart.
#include "framework/element/element_id.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unordered_map>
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

// An id that borrows a static text is the id that owns the same text: equal, hashed alike, the
// same parent of a child id and the same key of a table, on both sides of the short-text border.
TEST(StaticTextIds, BorrowedAndOwnedTextsAreOneId) {
  static constexpr char kLong[] = "seventeen-letters";
  const StaticText texts[] = {"", "card", "sixteen-letters!", kLong,
                              "a much longer id text than most"};
  for (const StaticText& text : texts) {
    SCOPED_TRACE(std::string(text.text));
    const ElementId borrowed(text);
    const ElementId owned{std::string(text.text)};
    const auto& kept = std::get<ElementId::Text>(borrowed.value());
    EXPECT_TRUE(kept.borrowed());
    EXPECT_EQ(kept.view().data(), text.text.data());  // not copied
    EXPECT_FALSE(std::get<ElementId::Text>(owned.value()).borrowed());
    EXPECT_EQ(borrowed, owned);
    EXPECT_EQ(hash_value(borrowed), hash_value(owned));
    EXPECT_EQ(to_string(borrowed), to_string(owned));
    EXPECT_EQ(child_id(borrowed, "row"), child_id(owned, "row"));
    EXPECT_EQ(hash_value(child_id(borrowed, "row")), hash_value(child_id(owned, "row")));
    const GlobalElementId a{{ElementId("root"), borrowed}};
    const GlobalElementId b{{ElementId("root"), owned}};
    EXPECT_EQ(a, b);
    EXPECT_EQ(hash_value(a), hash_value(b));
    std::unordered_map<ElementId, int> table{{owned, 1}};
    EXPECT_EQ(table.count(borrowed), 1u);
    // A copy still borrows, and another text is another id.
    const ElementId copy = borrowed;
    EXPECT_TRUE(std::get<ElementId::Text>(copy.value()).borrowed());
    EXPECT_NE(borrowed, ElementId(std::string(text.text) + "x"));
    EXPECT_NE(borrowed, ElementId(std::string(text.text), 0));
  }
}

// A (name, number) id that borrows its name is the id that owns it.
TEST(StaticTextIds, ANamedIdThatBorrowsItsNameIsTheOwnedOne) {
  const StaticText names[] = {"", "row", "sixteen-letters!", "seventeen-letters",
                              "a much longer id text than most"};
  for (const StaticText& name : names) {
    SCOPED_TRACE(std::string(name.text));
    const ElementId borrowed(name, 7);
    const ElementId owned(std::string(name.text), 7);
    const auto& kept = std::get<ElementId::Named>(borrowed.value());
    EXPECT_TRUE(kept.name.borrowed());
    EXPECT_EQ(kept.name.view().data(), name.text.data());
    EXPECT_EQ(kept.key, 7);
    EXPECT_EQ(borrowed, owned);
    EXPECT_EQ(hash_value(borrowed), hash_value(owned));
    EXPECT_EQ(to_string(borrowed), to_string(owned));
    EXPECT_NE(borrowed, ElementId(name, 8));
    EXPECT_NE(borrowed, ElementId(std::string(name.text) + "x", 7));
    EXPECT_NE(borrowed, ElementId(name));
  }
}

// Texts on both sides of the length an id holds in itself, owned and borrowed: copies, moves and
// assignments between them keep each id's letters, also once the one copied from is gone.
TEST(IdTexts, CopiesMovesAndAssignmentsKeepTheLetters) {
  const std::string owned[] = {"", "card", "sixteen-letters!", "seventeen-letters",
                               "a much longer id text than most"};
  const StaticText borrowed[] = {"", "card", "sixteen-letters!", "seventeen-letters",
                                 "a much longer id text than most"};
  std::vector<ElementId> ids;
  for (const auto& text : owned) ids.emplace_back(text);
  for (const auto& text : borrowed) ids.emplace_back(text);
  for (const ElementId& from : ids) {
    const std::string letters = to_string(from);
    for (const ElementId& onto : ids) {
      SCOPED_TRACE(letters + " onto " + to_string(onto));
      auto source = std::make_unique<ElementId>(from);
      ElementId copied = onto;
      copied = *source;
      ElementId moved_onto = onto;
      ElementId moved = *source;
      moved_onto = std::move(moved);
      source.reset();
      EXPECT_EQ(to_string(copied), letters);
      EXPECT_EQ(to_string(moved_onto), letters);
      EXPECT_EQ(copied, from);
      EXPECT_EQ(moved_onto, from);
      EXPECT_EQ(hash_value(moved_onto), hash_value(from));
      // What was moved from can be given another text.
      moved = onto;
      EXPECT_EQ(moved, onto);
    }
    ElementId self = from;
    const ElementId& same = self;
    self = same;
    EXPECT_EQ(self, from);
  }
  // A path that grows moves its ids to new places.
  GlobalElementId path;
  for (int round = 0; round < 20; ++round) {
    for (const ElementId& id : ids) path.path.push_back(id);
  }
  for (std::size_t i = 0; i < path.path.size(); ++i) {
    EXPECT_EQ(path.path[i], ids[i % ids.size()]);
  }
}

// Written over a path of any length, a path becomes exactly the one given.
TEST(GlobalIds, APathAssignedOverAnotherBecomesIt) {
  const ElementId root("root");
  const ElementId row("row", 3);
  const ElementId cell = child_id(row, "cell");
  const ElementId title(StaticText("title"));
  const std::vector<GlobalElementId> paths = {
      {},
      {{root}},
      {{root, row}},
      {{root, row, cell, title}},
      {{root, ElementId("row", 4), cell, title}},
      {{title, cell, row, root}},
  };
  for (const auto& was : paths) {
    for (const auto& path : paths) {
      SCOPED_TRACE(to_string(was) + " -> " + to_string(path));
      GlobalElementId to = was;
      assign_path(to, path);
      EXPECT_EQ(to, path);
      EXPECT_EQ(hash_value(to), hash_value(path));
    }
  }
}

}  // namespace
}  // namespace fw
