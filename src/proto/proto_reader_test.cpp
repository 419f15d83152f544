/*
 * Runs ProtoReader over hand-made byte sequences and over one encoded file. trace() writes what
 * the reader yields as a line of text, which lets the table compare whole buffers, and the nested
 * test reuses it for inner messages.
 */
#include "base/testing/testdata_dir.h"
#include "src/proto/proto_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace velpra::proto {
namespace {

// Takes ints so that hex values and characters can stand in one list without casts.
std::vector<std::byte> bytes(std::initializer_list<int> values) {
  std::vector<std::byte> out;
  for (int v : values) out.push_back(static_cast<std::byte>(v));
  return out;
}

// Copies the slice, so the text stays valid after the buffer is gone.
std::string text_of(const Bytes& b) {
  return std::string(reinterpret_cast<const char*>(b.data.data()), b.data.size());
}

// A readable trace of everything the reader yields, up to and including the end.
std::string trace(std::span<const std::byte> buffer) {
  ProtoReader reader(buffer);
  std::string out;
  // Bounds the loop, so a reader that never reaches its end gives "(no end)" instead of hanging
  // the test.
  for (int guard = 0; guard < 100; ++guard) {
    FieldResult r = reader.next_field();
    if (std::holds_alternative<End>(r)) return out + "end";
    if (std::holds_alternative<Malformed>(r)) {
      out += "malformed ";
      // Reads on after a failure to show that the next result is End; that is why the bad inputs
      // in the table give "malformed end".
      continue;
    }
    const auto& f = std::get<ProtoField>(r);
    out += std::to_string(f.number) + ":";
    // The variant holds one alternative, so just one of these four checks adds text.
    if (auto* v = std::get_if<Varint>(&f.value)) out += "varint " + std::to_string(v->value);
    if (std::holds_alternative<Fixed64>(f.value)) out += "fixed64";
    if (auto* b = std::get_if<Bytes>(&f.value)) out += "bytes \"" + text_of(*b) + "\"";
    if (auto* v = std::get_if<Fixed32>(&f.value)) out += "fixed32 " + std::to_string(v->value);
    out += " ";
  }
  return out + "(no end)";
}

TEST(ProtoReader, SplitsWireFormat) {
  struct Case {
    std::vector<std::byte> input;
    const char* expected;
  } cases[] = {
      {{}, "end"},
      {bytes({0x08, 0x96, 0x01}), "1:varint 150 end"},
      {bytes({0x12, 0x03, 'a', 'b', 'c'}), "2:bytes \"abc\" end"},
      {bytes({0x12, 0x05, 'a', 'b'}), "malformed end"},
      {bytes({0x0B}), "malformed end"},
      {bytes({0x00, 0x00}), "malformed end"},
      {bytes({0x08, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}),
       "malformed end"},
      {bytes({0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}),
       "1:varint 18446744073709551615 end"},
      {bytes({0x09, 1, 2, 3, 4, 5, 6, 7, 8}), "1:fixed64 end"},
      {bytes({0x09, 1, 2, 3, 4, 5, 6, 7}), "malformed end"},
      {bytes({0x0D, 0x01, 0x00, 0x00, 0x00}), "1:fixed32 1 end"},
      {bytes({0x0D, 0x01, 0x00, 0x00}), "malformed end"},
      // Keys below 2^35, of any length up to ten bytes, give the key shifted right by three as
      // the field number; no bits are dropped, so a key past 32 bits never reads as a small
      // field number.
      {bytes({0xF8, 0xFF, 0xFF, 0xFF, 0x0F, 0x00}), "536870911:varint 0 end"},
      {bytes({0xF8, 0xFF, 0xFF, 0xFF, 0x1F, 0x00}), "1073741823:varint 0 end"},
      {bytes({0x88, 0x80, 0x80, 0x80, 0x10, 0x00}), "536870913:varint 0 end"},
      {bytes({0xF8, 0xFF, 0xFF, 0xFF, 0x7F, 0x00}), "4294967295:varint 0 end"},
      {bytes({0x80, 0x80, 0x80, 0x80, 0x80, 0x01, 0x00}), "malformed end"},
      {bytes({0x88, 0x80, 0x80, 0x80, 0x00, 0x01}), "1:varint 1 end"},
      {bytes({0x88, 0x80, 0x80, 0x80, 0x80, 0x00, 0x01}), "1:varint 1 end"},
      {bytes({0x80, 0x80, 0x80, 0x80, 0x10, 0x00}), "536870912:varint 0 end"},
      // A length so large that position plus length overflows.
      {bytes({0x12, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}), "malformed end"},
      {bytes({0x08, 0x96}), "malformed end"},
  };
  // Keys are the subtle rows. 0x88 0x80 0x80 0x80 0x10 is 8 + 2^32, which shifts down to field
  // 536870913, not to field 1. The key 2^35 is one step too far and is malformed. Padding with
  // zero groups is accepted: 0x88 0x80 0x80 0x80 0x00 is still key 8, field 1.
  for (const auto& c : cases) EXPECT_EQ(trace(c.input), c.expected);
}

TEST(ProtoReader, ReadsNestedMessagesEncodedByProtoc) {
  std::ifstream file(VELPRA_TESTDATA_DIR + "/proto/sample.bin", std::ios::binary);
  ASSERT_TRUE(file);
  std::vector<char> raw((std::istreambuf_iterator<char>(file)), {});
  // The span and the Bytes slices taken from it point into raw, so raw has to outlive them.
  std::span<const std::byte> data(reinterpret_cast<const std::byte*>(raw.data()), raw.size());

  ProtoReader backup(data);
  // std::get throws if the reader gives End or Malformed here, which fails the test.
  auto first = std::get<ProtoField>(backup.next_field());
  ASSERT_EQ(first.number, 1u);
  auto manga = std::get<Bytes>(first.value);

  std::string seen;
  // A nested message is read by a fresh reader over its slice; backup has already moved past it.
  ProtoReader m(manga.data);
  for (auto r = m.next_field(); std::holds_alternative<ProtoField>(r); r = m.next_field()) {
    const auto& f = std::get<ProtoField>(r);
    if (f.number == 1) {
      EXPECT_EQ(std::get<Varint>(f.value).value, 2499283573021220255u);
    }
    if (f.number == 3) {
      EXPECT_EQ(text_of(std::get<Bytes>(f.value)), "Tōkyō Ghoul");
    }
    if (f.number == 16) {
      // Field 16 is repeated, so the traces are joined in the order they occur.
      seen += trace(std::get<Bytes>(f.value).data) + "; ";
    }
    if (f.number == 20) {
      EXPECT_TRUE(std::holds_alternative<Fixed64>(f.value));
    }
    if (f.number == 21) {
      EXPECT_EQ(std::get<Fixed32>(f.value).value, 7u);
    }
  }
  float one_and_half = 1.5f;
  std::uint32_t bits = 0;
  // Fixed32 delivers raw bits, not a float: 1.5f is expected as 1069547520, and the 1073741824
  // below is the bits of 2.0f.
  std::memcpy(&bits, &one_and_half, sizeof bits);
  EXPECT_EQ(seen, "1:bytes \"/ch/1\" 5:varint 1700000000000 9:fixed32 " + std::to_string(bits) +
                      " end; 1:bytes \"/ch/2\" 9:fixed32 1073741824 end; ");

  auto second = std::get<ProtoField>(backup.next_field());
  // A zero varint and an empty text that are present in the bytes are delivered as fields, not
  // dropped.
  EXPECT_EQ(trace(std::get<Bytes>(second.value).data), "1:varint 0 3:bytes \"\" end");
  EXPECT_TRUE(std::holds_alternative<End>(backup.next_field()));
}

}  // namespace
}  // namespace velpra::proto
