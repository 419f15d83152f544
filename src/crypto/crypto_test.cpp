/*
 * Checks the hash, Base64 and random functions of the crypto module, mostly against published
 * vectors. The Base64 cases run in both directions, and a separate table holds texts that must be
 * refused. Random bytes have no expected value, so that test looks only for results a working
 * source would practically never give.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "src/crypto/base64.h"
#include "src/crypto/random.h"
#include "src/crypto/sha256.h"

namespace velpra::crypto {
namespace {

// FIPS 180-2 examples and the NIST long-message vector.
TEST(Sha256, MatchesNistVectors) {
  // The lengths matter as much as the contents. SHA-256 works in 64-byte blocks and appends at
  // least nine bytes of padding, so the 56-byte message spills into a second block, and the
  // million-byte one runs through many. The message is a std::string so that this last one can be
  // built in place.
  struct Case {
    std::string message;
    const char* hex;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlm"
       "nopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1'000'000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  // A failure prints the length of the message, which names the case without printing a million
  // characters.
  for (const auto& c : cases) EXPECT_EQ(sha256_hex(c.message), c.hex) << c.message.size();
}

TEST(Sha256, DigestBytesAndHexAgree) {
  const Sha256Digest digest = sha256(std::string_view("abc"));
  EXPECT_EQ(digest[0], 0xba);
  EXPECT_EQ(digest[31], 0xad);
  // Twelve bytes give 24 digits, the start of the full "abc" digest listed in the vectors above.
  EXPECT_EQ(to_hex(std::span(digest).first(12)), "ba7816bf8f01cfea414140de");
  const std::array<std::uint8_t, 3> bytes = {'a', 'b', 'c'};
  EXPECT_EQ(sha256(bytes), digest);
  EXPECT_EQ(to_hex({}), "");
}

// RFC 4648 section 10, in every variant, plus bytes where the two alphabets differ.
TEST(Base64, EncodesAndDecodesRfc4648Vectors) {
  // The alphabets differ only in the characters for 62 and 63. The bytes fb ff split into the
  // six-bit values 62, 63 and 60, which gives "+/8" in one alphabet and "-_8" in the other; the
  // remaining rows read the same in both.
  struct Case {
    std::string bytes;
    const char* standard;
    const char* standard_unpadded;
    const char* url_safe;
    const char* url_safe_unpadded;
  } cases[] = {
      {"", "", "", "", ""},
      {"f", "Zg==", "Zg", "Zg==", "Zg"},
      {"fo", "Zm8=", "Zm8", "Zm8=", "Zm8"},
      {"foo", "Zm9v", "Zm9v", "Zm9v", "Zm9v"},
      {"foob", "Zm9vYg==", "Zm9vYg", "Zm9vYg==", "Zm9vYg"},
      {"fooba", "Zm9vYmE=", "Zm9vYmE", "Zm9vYmE=", "Zm9vYmE"},
      {"foobar", "Zm9vYmFy", "Zm9vYmFy", "Zm9vYmFy", "Zm9vYmFy"},
      {"\xfb\xff", "+/8=", "+/8", "-_8=", "-_8"},
      {"gist/user/abc/raw/", "Z2lzdC91c2VyL2FiYy9yYXcv", "Z2lzdC91c2VyL2FiYy9yYXcv",
       "Z2lzdC91c2VyL2FiYy9yYXcv", "Z2lzdC91c2VyL2FiYy9yYXcv"},
  };
  for (const auto& c : cases) {
    const std::pair<Base64Variant, const char*> forms[] = {
        {Base64Variant::Standard, c.standard},
        {Base64Variant::StandardUnpadded, c.standard_unpadded},
        {Base64Variant::UrlSafe, c.url_safe},
        {Base64Variant::UrlSafeUnpadded, c.url_safe_unpadded},
    };
    for (const auto& [variant, text] : forms) {
      EXPECT_EQ(base64_encode(c.bytes, variant), text);
      // Comparing an expected with a plain value is true only if it holds a value, so a refused
      // text fails here too.
      EXPECT_EQ(base64_decode(text, variant), c.bytes) << text;
    }
  }
}

TEST(Base64, RefusesTextsOutsideTheVariant) {
  // "Zh" shows the rule on unused bits: two characters carry twelve bits for one byte, and the
  // last four must be zero. "g" is 32 (100000) and fits, while "h" is 33 (100001) and leaves a one
  // bit over.
  struct Case {
    const char* text;
    Base64Variant variant;
  } cases[] = {
      {"Zg", Base64Variant::Standard},            // padding missing
      {"Zg=", Base64Variant::Standard},           // padding short
      {"Zg==", Base64Variant::StandardUnpadded},  // padding where none belongs
      {"Zg==", Base64Variant::UrlSafeUnpadded},
      {"-_8", Base64Variant::StandardUnpadded},  // the other alphabet
      {"+/8", Base64Variant::UrlSafeUnpadded},
      {"Zh", Base64Variant::UrlSafeUnpadded},  // unused bits not zero
      {"Z", Base64Variant::UrlSafeUnpadded},   // a lone sixth of a byte
      {"Zm9v!", Base64Variant::Standard},
      {" Zm9v", Base64Variant::Standard},
      {"Zm9v\n", Base64Variant::Standard},
      {"Zm 9v", Base64Variant::UrlSafeUnpadded},
      {"Zg==Zg==", Base64Variant::Standard},
  };
  for (const auto& c : cases) {
    const auto decoded = base64_decode(c.text, c.variant);
    // This has to stop the test, because error() may not be called on a result that holds a value.
    ASSERT_FALSE(decoded.has_value()) << c.text;
    EXPECT_EQ(display(decoded.error()), "invalid base64 text");
  }
}

TEST(Random, FillsBuffersWithFreshBytes) {
  // Both buffers start zeroed, so a call that wrote nothing would leave them equal and fail the
  // first check.
  std::array<std::uint8_t, 32> a{};
  std::array<std::uint8_t, 32> b{};
  random_bytes(a);
  random_bytes(b);
  // Two equal draws of 256 bits, or an all-zero one, mean the source is not random.
  EXPECT_NE(a, b);
  EXPECT_NE(a, decltype(a){});
  random_bytes({});  // an empty buffer is fine
}

}  // namespace
}  // namespace velpra::crypto
