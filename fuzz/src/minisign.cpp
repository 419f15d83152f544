// The self-update's trust chain: the minisign key line, the signature file, and a release feed
// whose build is checked by `verify_update` against the test key of tests/data/minisign (its
// secret half is gone). The first byte picks the reader. A signature that verifies must be the
// very one the vector holds: Ed25519 as libsodium checks it is not malleable.

#include <cstdlib>
#include <string>

#include "fuzz/targets.h"
#include "src/payloads/release_feed.h"
#include "src/update/minisign.h"
#include "src/update/verify.h"

namespace velpra::fuzz {
namespace {

namespace up = velpra::update;

// tests/data/minisign: test.pub.line, build-v2 and v2.minisig.
constexpr std::string_view kKey = "RWQY9qf0lDsVEEmUQtJmunx1ZS6l4de9Kv29tbRZhLtB6ghxXH0oHodO";
constexpr std::string_view kBuild = "#!/bin/sh\necho v2\n";
constexpr std::string_view kSignature =
    "untrusted comment: signature from minisign secret key\n"
    "RUQY9qf0lDsVEJQ+nY/DYPFHydOvd+NTuqpbFyW01u6+zSZ3NwdxKesJlSA5BqNUUTMls/45EjjpyXhBM+7ktavvXf3z43G6"
    "KgY=\n"
    "trusted comment: velpra 0.4.0 linux-x64\n"
    "ZBjZwJ50W7mZoBHL4yE7QeTsd+d4ChTdPfpbEkbZC0bK4kSWqma3sBsZKd8OcXsdcx7b7UL/7/1v+wYGh6rHAg==\n";

const up::MinisignKey& test_key() {
  static const up::MinisignKey key = [] {
    auto decoded = up::decode_minisign_key(kKey);
    if (!decoded) std::abort();
    return *decoded;
  }();
  return key;
}

const up::MinisignSignature& test_signature() {
  static const up::MinisignSignature signature = [] {
    auto decoded = up::decode_minisign_signature(kSignature);
    if (!decoded || !up::verify_minisign(kBuild, *decoded, test_key())) std::abort();
    return *decoded;
  }();
  return signature;
}

bool is_test_signature(const up::MinisignSignature& s) {
  const auto& t = test_signature();
  return s.algorithm == t.algorithm && s.key_id == t.key_id && s.signature == t.signature &&
         s.trusted_comment == t.trusted_comment && s.global_signature == t.global_signature;
}

void signature_file(std::string_view text) {
  const auto signature = up::decode_minisign_signature(text);
  if (!signature) return;
  if (up::verify_minisign(kBuild, *signature, test_key()) && !is_test_signature(*signature)) {
    std::abort();
  }
  // The data's bytes are the same text: nothing the key signed.
  if (up::verify_minisign(text, *signature, test_key()) && text != kBuild) std::abort();
}

void release_feed(std::string_view text) {
  const auto release = velpra::payloads::parse_release(text);
  if (!release) return;
  for (const auto& [platform, build] : release->builds) {
    const up::BuildToVerify check{build.size, build.signature, release->version};
    const auto verified = up::verify_update(kBuild, check, kKey);
    if (!verified) continue;
    const auto signature = up::decode_minisign_signature(build.signature);
    if (build.size != kBuild.size() || !signature || !is_test_signature(*signature) ||
        up::expected_trusted_comment(release->version) != signature->trusted_comment) {
      std::abort();
    }
  }
}

}  // namespace

void minisign(Bytes data) {
  if (data.empty()) return;
  const std::string_view text = text_of(data).substr(1);
  switch (data[0] % 3) {
    case 0:
      if (up::verify_update(kBuild, {kBuild.size(), kSignature, "0.4.0"}, text)) {
        const auto key = up::decode_minisign_key(text);
        if (!key || key->key != test_key().key || key->key_id != test_key().key_id) std::abort();
      } else {
        (void)up::decode_minisign_key(text);
      }
      break;
    case 1:
      signature_file(text);
      break;
    default:
      release_feed(text);
      break;
  }
}

}  // namespace velpra::fuzz
