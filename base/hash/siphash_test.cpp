#include "base/hash/siphash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace velpra::hash {
namespace {

std::vector<std::uint8_t> counting_bytes(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return bytes;
}

// Key 00 01 .. 0f, message 00 01 .. n-1. The full values are published as SipHash-1-3 known
// answers; their low 32 bits are the Linux kernel's hsiphash vectors for 64-bit builds, which
// run SipHash-1-3 on the same key and messages, so two independent sources agree on them.
TEST(SipHash13, MatchesPublishedVectorsUnderTheCountingKey) {
  constexpr std::uint64_t kExpected[] = {
      0xabac0158050fc4dc, 0xc9f49bf37d57ca93, 0x82cb9b024dc7d44d, 0x8bf80ab8e7ddf7fb,
      0xcf75576088d38328, 0xdef9d52f49533b67, 0xc50d2b50c59f22a7, 0xd3927d989bb11140,
      0x369095118d299a8e, 0x25a48eb36c063de4, 0x79de85ee92ff097f, 0x70c118c1f94dc352,
      0x78a384b157b4d9a2, 0x306f760c1229ffa7, 0x605aa111c0f95d34, 0xd320d86d2a519956,
      0xcc4fdd1a7d908b66,
  };
  std::array<std::uint8_t, 16> key_bytes;
  for (std::size_t i = 0; i < 16; ++i) key_bytes[i] = static_cast<std::uint8_t>(i);
  const SipKey key = sip_key_from_bytes(key_bytes);
  EXPECT_EQ(key.k0, 0x0706050403020100u);
  EXPECT_EQ(key.k1, 0x0f0e0d0c0b0a0908u);
  for (std::size_t n = 0; n < std::size(kExpected); ++n) {
    EXPECT_EQ(siphash13(key, counting_bytes(n)), kExpected[n]) << n << " bytes";
  }
}

// Zero key, message 00 01 .. n-1, from the SipHash reference implementation run with one
// compression and three finalisation rounds; lengths cover every tail size and several blocks.
TEST(SipHash13, MatchesReferenceVectorsUnderTheZeroKey) {
  struct Case {
    std::size_t length;
    std::uint64_t hash;
  } cases[] = {
      {0, 0xd1fba762150c532c},  {1, 0x68a914128e01e473},  {2, 0x010bac45c41e3669},
      {3, 0x4d4c9a4a8ef6e0ad},  {4, 0x7cc43f98813e4dbd},  {5, 0x5abe2169dff36275},
      {6, 0xe3c25f87624f1cdb},  {7, 0x2f098ab0c751325a},  {8, 0xead411e67ebe2eea},
      {9, 0x75927f9d95124362},  {15, 0xf30eb725bb91c9ea}, {16, 0x8972188433a5c5b7},
      {17, 0x4883c49a2c009c1d}, {31, 0x169739443111d49b}, {32, 0x31ef8061c910629b},
      {63, 0x385d3e39e5f37359},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(siphash13(SipKey{}, counting_bytes(c.length)), c.hash) << c.length << " bytes";
  }
  EXPECT_EQ(siphash13(SipKey{}, std::string_view("")), 0xd1fba762150c532cu);
}

TEST(SipHash13, TextAndByteFormsAgree) {
  const SipKey key{0x0123456789abcdef, 0xfedcba9876543210};
  const std::string text = "a clock value and a tag";
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  EXPECT_EQ(siphash13(key, text), siphash13(key, bytes));
  EXPECT_NE(siphash13(key, text), siphash13(SipKey{key.k1, key.k0}, text));
}

// Bytes written in pieces of every size, and as 64-bit numbers, hash as they do at once.
TEST(SipHash13, PiecesHashAsTheWholeDoes) {
  const SipKey key{0x0706050403020100u, 0x0f0e0d0c0b0a0908u};
  const std::vector<std::uint8_t> bytes = counting_bytes(61);
  for (std::size_t piece = 1; piece <= 17; ++piece) {
    SipHasher13 h(key);
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      h.write(std::span(bytes).subspan(at, std::min(piece, bytes.size() - at)));
    }
    EXPECT_EQ(h.finish(), siphash13(key, bytes)) << piece;
  }
  for (std::size_t lead = 0; lead < 8; ++lead) {
    SipHasher13 h(key);
    std::vector<std::uint8_t> whole = counting_bytes(lead);
    h.write(whole);
    h.write_u64_le(0x1122334455667788u);
    for (int i = 0; i < 8; ++i) whole.push_back(static_cast<std::uint8_t>(0x88 - 0x11 * i));
    EXPECT_EQ(h.finish(), siphash13(key, whole)) << lead;
  }
}

// Numbers fed one at a time hash as their little-endian bytes do, under either key, past 32 of
// them, where the length byte wraps.
TEST(SipHash13, WordsHashAsTheirBytesDo) {
  for (const SipKey& key : {SipKey{}, SipKey{0x0706050403020100u, 0x0f0e0d0c0b0a0908u}}) {
    SipWords13 h(key);
    std::vector<std::uint8_t> bytes;
    for (std::uint64_t n = 0; n <= 70; ++n) {
      EXPECT_EQ(h.finish(), siphash13(key, bytes)) << n << " words";
      const std::uint64_t word = 0x0123456789abcdefu * (n + 1) ^ (n << 56);
      h.write(word);
      for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
    }
  }
}

}  // namespace
}  // namespace velpra::hash
