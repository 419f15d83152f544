/*
 * Checks that copies which share chunks stay independent, by changing a copy and its original in
 * turn and comparing both with plain vectors, and that text reads the same across a chunk edge as
 * in one string. The first test uses chunks of three elements so that short lists cross the edges,
 * the second the full 64 KiB chunk.
 */
#include "ui-library/components/markdown/shared_chunks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorl::components {
namespace {

using Small = SharedChunks<std::string, 3>;

std::vector<std::string> strings(int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i < to; ++i) out.push_back(std::to_string(i));
  return out;
}

// A copy changed at its end, at and across chunk edges, leaves the original as it was.
TEST(SharedChunks, CopiesChangeApartAtEveryCut) {
  for (int length = 0; length <= 8; ++length) {
    // When `keep` equals `length`, truncate changes nothing, so the append itself has to clone a
    // shared, part-filled last chunk.
    for (int keep = 0; keep <= length; ++keep) {
      Small original;
      original.assign(strings(0, length));
      Small copy = original;
      copy.truncate(static_cast<std::size_t>(keep));
      copy.append_moved(strings(100, 104));
      copy.push_back("last");
      std::vector<std::string> expected = strings(0, keep);
      for (auto& s : strings(100, 104)) expected.push_back(s);
      expected.push_back("last");
      EXPECT_EQ(copy.to_vector(), expected) << length << " " << keep;
      EXPECT_EQ(original.to_vector(), strings(0, length)) << length << " " << keep;
      EXPECT_EQ(original.size(), static_cast<std::size_t>(length));
      // And the original's own change leaves the copy.
      original.push_back("mine");
      EXPECT_EQ(copy.to_vector(), expected) << length << " " << keep;
    }
  }
}

TEST(ChunkedText, ReadsAcrossChunks) {
  std::string text(std::size_t{64} << 10, 'a');
  // The 'a's fill the first chunk exactly, which puts this newline at the first byte of the
  // second.
  text += "\nline two\nend";
  const ChunkedText shared(text);
  EXPECT_EQ(shared.str(), text);
  EXPECT_EQ(shared.str(text.size() - 12, text.size() - 4), text.substr(text.size() - 12, 8));
  EXPECT_EQ(shared.rfind('\n', text.size()), text.rfind('\n'));
  // Here the bound is exclusive while std::string's is inclusive, hence 5 against 4.
  EXPECT_EQ(shared.rfind('\n', text.size() - 4), text.rfind('\n', text.size() - 5));
  EXPECT_EQ(shared.rfind('\n', 100), std::string::npos);
  EXPECT_TRUE(shared.is_prefix_of(text + "more"));
  EXPECT_FALSE(shared.is_prefix_of(text.substr(0, text.size() - 1)));
  std::string changed = text + "x";
  // Alters the 'n' of "end", so the mismatch lies in the second chunk, after a full first run has
  // matched.
  changed[changed.size() - 3] = 'X';
  EXPECT_FALSE(shared.is_prefix_of(changed));
  EXPECT_TRUE(shared == text);
  EXPECT_FALSE(shared == text + "x");
}

}  // namespace
}  // namespace vorl::components
