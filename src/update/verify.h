#pragma once
// The check a downloaded build passes before it is written anywhere: its length, then its
// minisign signature by the release key, whose trusted comment must name this release's version
// and this platform, so that an older signed build cannot be served under a newer version.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "src/update/minisign.h"
#include "src/update/update_error.h"

namespace velpra::update {

// "velpra {version} linux-x64": what the release script signs with `-t`.
std::string expected_trusted_comment(std::string_view version);

struct BuildToVerify {
  std::uint64_t size = 0;
  std::string_view signature;  // the feed's minisign text
  std::string_view version;    // the release's version
};

// `SizeMismatch` when the length differs (checked first, before any decoding or hashing);
// `BadSignature` for a key or signature that does not decode, a legacy signature, another key,
// a broken signature or global signature, or a trusted comment other than the expected one.
std::expected<void, UpdateError> verify_update(std::string_view bytes, const BuildToVerify& build,
                                               std::string_view key_text,
                                               MinisignHash hash = &blake2b_512);

}  // namespace velpra::update
