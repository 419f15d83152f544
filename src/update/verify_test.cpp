/*
 * Runs the verification against signature files from the test data and against altered copies of
 * them. Most refusals are rows of one table; separate tests use a counting hash to show that a
 * wrong length or a foreign key id is refused before any hashing. The counter is shared by the
 * whole program, so a test resets it before it counts.
 */
#include "base/testing/testdata_dir.h"
#include "src/update/verify.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "src/crypto/base64.h"

namespace velpra::update {
namespace {

std::string read_vector(const std::string& name) {
  // A file that cannot be opened yields an empty string rather than an error here; the failure
  // shows up later in the test that uses it.
  std::ifstream in(VELPRA_TESTDATA_DIR + "/minisign/" + name, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// The key decoder accepts nothing after the base64 text, so the file's closing line feeds are
// stripped.
std::string key_line() {
  std::string key = read_vector("test.pub.line");
  while (!key.empty() && key.back() == '\n') key.pop_back();
  return key;
}

// A global because `MinisignHash` is a plain function pointer, which cannot carry a capturing
// lambda's state.
int g_hashes = 0;
Blake2b512 counting_hash(std::string_view data) {
  ++g_hashes;
  return blake2b_512(data);
}

// Re-encodes one base64 line of a signature file after `edit` changed its bytes.
std::string edit_line(const std::string& signature, int line_index,
                      const std::function<void(std::string&)>& edit) {
  // `line_index` counts from 0, so 1 is the signature line. That line must be valid base64, since
  // the decoded result is used unchecked.
  std::vector<std::string> lines;
  std::stringstream in(signature);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  auto bytes = crypto::base64_decode(lines[line_index], crypto::Base64Variant::Standard);
  edit(*bytes);
  lines[line_index] = crypto::base64_encode(*bytes, crypto::Base64Variant::Standard);
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

TEST(VerifyUpdate, AcceptsOnlyThePrehashedSignatureOfThisReleaseAndPlatform) {
  const std::string build = read_vector("build-v2");
  const std::string good = read_vector("v2.minisig");
  std::string edited_comment = good;
  // The row using this text also asks for version 0.4.1, so the edited comment would match the
  // expected one and the refusal has to come from the global signature.
  edited_comment.replace(edited_comment.find("0.4.0"), 5, "0.4.1");
  std::string flipped_data = build;
  // Flips one bit and keeps the length, so the size check passes and the signature check must
  // catch it.
  flipped_data[3] ^= 1;
  std::string truncated = good;
  // Cuts ten characters out of the middle of the second line; the four-line shape remains, but
  // that line no longer has the right length.
  truncated.erase(truncated.find('\n') + 20, 10);

  struct Case {
    const char* name;
    std::string bytes;
    std::string signature;
    std::string version;
    std::expected<void, UpdateError> want;
  };
  const auto bad = std::unexpected(UpdateError{UpdateErrorKind::BadSignature, {}});
  const Case cases[] = {
      {"right key and comment", build, good, "0.4.0", {}},
      {"legacy signature", build, read_vector("v2-legacy.minisig"), "0.4.0", bad},
      {"another key", build, read_vector("v2-other-key.minisig"), "0.4.0", bad},
      {"edited trusted comment", build, edited_comment, "0.4.1", bad},
      {"one data byte flipped", flipped_data, good, "0.4.0", bad},
      {"truncated signature line", build, truncated, "0.4.0", bad},
      {"signed as an older version", build, read_vector("v2-older-version.minisig"), "0.4.0",
       bad},
      {"signed for another platform", build, read_vector("v2-other-platform.minisig"), "0.4.0",
       bad},
      {"another build's signature", build, read_vector("v1.minisig"), "0.4.0", bad},
      {"right signature, other release version", build, good, "0.3.9", bad},
      {"trailing text after the signature", build, good + "x\n", "0.4.0", bad},
  };
  for (const auto& c : cases) {
    // The size is taken from the row's own bytes, so the length check passes in every row and the
    // result rests on the later checks.
    const auto got = verify_update(c.bytes, {c.bytes.size(), c.signature, c.version}, key_line());
    EXPECT_EQ(got, c.want) << c.name;
  }
}

TEST(VerifyUpdate, SizeIsCheckedBeforeAnyCrypto) {
  const std::string build = read_vector("build-v2");
  g_hashes = 0;
  // The data is one byte short, and neither key nor signature decodes. Getting `SizeMismatch`
  // instead of `BadSignature` proves that the length is compared first.
  const auto got = verify_update(build.substr(1), {build.size(), "not a signature", "0.4.0"},
                                 "not a key", &counting_hash);
  EXPECT_EQ(got, std::unexpected(UpdateError{UpdateErrorKind::SizeMismatch, {}}));
  EXPECT_EQ(g_hashes, 0);
}

TEST(VerifyUpdate, AForeignKeyIdIsRefusedBeforeHashing) {
  const std::string build = read_vector("build-v2");
  // The decoded line holds two algorithm bytes, then the eight id bytes, so byte 4 lies within the
  // key id; the algorithm and the signature proper stay as they were.
  const std::string signature =
      edit_line(read_vector("v2.minisig"), 1, [](std::string& bytes) { bytes[4] ^= 1; });
  g_hashes = 0;
  EXPECT_FALSE(verify_update(build, {build.size(), signature, "0.4.0"}, key_line(), &counting_hash));
  EXPECT_EQ(g_hashes, 0);
  // The untouched signature is hashed once.
  EXPECT_TRUE(verify_update(build, {build.size(), read_vector("v2.minisig"), "0.4.0"}, key_line(),
                            &counting_hash));
  EXPECT_EQ(g_hashes, 1);
}

TEST(DecodeMinisignKey, ReadsOnlyTheStrictStandardForm) {
  const std::string key = key_line();
  ASSERT_TRUE(decode_minisign_key(key));
  std::string url_safe = key;
  for (char& c : url_safe) c = c == '+' ? '-' : c == '/' ? '_' : c;
  // One character too many at either end, one too few, nothing at all, and the URL-safe alphabet.
  const std::string cases[] = {key + "x", key + " ", " " + key, key.substr(0, 55), "", url_safe};
  for (const auto& text : cases) {
    if (text == key) continue;  // a key without '+' or '/' reads the same URL-safe
    EXPECT_FALSE(decode_minisign_key(text)) << text;
  }
}

TEST(UpdateErrorText, NamesEachFailure) {
  EXPECT_EQ(update_error_text({UpdateErrorKind::NotPutInPlace, "Permission denied"}),
            "the update couldn't be put in place: Permission denied");
  EXPECT_EQ(update_error_text({UpdateErrorKind::SizeMismatch, {}}),
            "the download isn't the size the release says");
}

}  // namespace
}  // namespace velpra::update
