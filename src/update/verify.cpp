/*
 * Decides whether a downloaded build may be installed, and turns update errors into their
 * user-facing texts. The checks run from cheap to costly: length, decoding of key and signature,
 * the signatures themselves, and last the trusted comment, which means something only once the
 * signatures hold.
 */
#include "src/update/verify.h"

#include <fmt/core.h>

#include "src/payloads/release_feed.h"

namespace velpra::update {

std::string update_error_text(const UpdateError& error) {
  switch (error.kind) {
    case UpdateErrorKind::FeedUnreadable:
      return "the release feed couldn't be read";
    case UpdateErrorKind::BadSignature:
      return "the update's signature doesn't match Velpra's release key, so it wasn't installed";
    case UpdateErrorKind::SizeMismatch:
      return "the download isn't the size the release says";
    // The one kind whose text carries `detail`; it leaves the switch for the shared return below.
    case UpdateErrorKind::NotPutInPlace:
      break;
  }
  return "the update couldn't be put in place: " + error.detail;
}

std::string expected_trusted_comment(std::string_view version) {
  return fmt::format("velpra {} {}", version, payloads::kReleaseBuildKey);
}

std::expected<void, UpdateError> verify_update(std::string_view bytes, const BuildToVerify& build,
                                               std::string_view key_text, MinisignHash hash) {
  if (bytes.size() != build.size) {
    return std::unexpected(UpdateError{UpdateErrorKind::SizeMismatch, {}});
  }
  // Every refusal after the length check returns this same value, so a caller cannot tell which
  // check failed.
  const UpdateError bad{UpdateErrorKind::BadSignature, {}};
  const auto key = decode_minisign_key(key_text);
  if (!key) return std::unexpected(bad);
  const auto signature = decode_minisign_signature(build.signature);
  if (!signature) return std::unexpected(bad);
  // The comment is covered by the global signature, so checking it after the signatures hold
  // means the release key vouched for this version on this platform.
  if (!verify_minisign(bytes, *signature, *key, hash)) return std::unexpected(bad);
  // An exact comparison: a different version, platform or spacing is refused.
  if (signature->trusted_comment != expected_trusted_comment(build.version)) {
    return std::unexpected(bad);
  }
  return {};
}

}  // namespace velpra::update
