#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "framework/window/window_impl.h"

namespace fw {
namespace {

// Ids as frames give them (counted up, replayed ones older), past the first table's size, a
// repeated id, then a clear: each frame's table answers for that frame's ids only.
TEST(HitboxPlaces, FindsEachIdAtItsFirstPlaceUntilCleared) {
  HitboxPlaces places;
  EXPECT_EQ(places.find(HitboxId{1}), std::nullopt);
  constexpr std::uint32_t kIds = 1000;
  for (std::uint32_t i = 0; i < kIds; ++i) places.add(HitboxId{5000 + i}, i);
  places.add(HitboxId{5003}, 77);  // a repeat: the first place stays
  for (std::uint32_t i = 0; i < kIds; ++i) {
    ASSERT_EQ(places.find(HitboxId{5000 + i}), std::optional<std::uint32_t>(i)) << i;
  }
  EXPECT_EQ(places.find(HitboxId{4999}), std::nullopt);
  EXPECT_EQ(places.find(HitboxId{5000 + kIds}), std::nullopt);

  places.clear();
  EXPECT_EQ(places.find(HitboxId{5000}), std::nullopt);
  places.reserve(3);
  places.add(HitboxId{5500}, 0);
  places.add(HitboxId{20}, 1);
  EXPECT_EQ(places.find(HitboxId{5500}), std::optional<std::uint32_t>(0));
  EXPECT_EQ(places.find(HitboxId{20}), std::optional<std::uint32_t>(1));
  EXPECT_EQ(places.find(HitboxId{5001}), std::nullopt);
}

}  // namespace
}  // namespace fw
