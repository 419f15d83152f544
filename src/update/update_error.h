#pragma once
// Why the self-update could not go on, with the texts the update dialog shows as they are.

#include <string>

namespace velpra::update {

enum class UpdateErrorKind {
  FeedUnreadable,  // the feed is not a release record, or its version does not read
  BadSignature,    // the build is not signed by the release key for this version and platform
  SizeMismatch,    // the download's length is not the release's
  NotPutInPlace,   // a file step of the swap failed; `detail` is the system's text
};

struct UpdateError {
  UpdateErrorKind kind = UpdateErrorKind::FeedUnreadable;
  std::string detail;
  friend bool operator==(const UpdateError&, const UpdateError&) = default;
};

std::string update_error_text(const UpdateError& error);

}  // namespace velpra::update
