// A remembered type hash is the type's own, also for types that share a slot of the memory.
#include "framework/diag/type_hash.h"

#include <gtest/gtest.h>

#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

namespace fw::diag {
namespace {

template <std::size_t... N>
std::vector<std::type_index> many_types(std::index_sequence<N...>) {
  return {std::type_index(typeid(std::integral_constant<std::size_t, N>))...};
}

TEST(TypeHash, IsTheTypesOwnHashAcrossMoreTypesThanItRemembers) {
  const auto types = many_types(std::make_index_sequence<200>());
  for (int round = 0; round < 2; ++round) {
    for (const auto& t : types) {
      EXPECT_EQ(type_hash(t), std::hash<std::type_index>()(t)) << t.name();
    }
  }
}

}  // namespace
}  // namespace fw::diag
