/*
 * Words a sync error by handing the error it wraps to that error's own display function.
 */
#include "src/sync/sync_outcome.h"

namespace velpra::sync {

std::string display(const SyncError& error) {
  if (auto* remote = std::get_if<SyncError::Remote>(&error.kind)) {
    return remote_storage::display(remote->error);
  }
  // A third alternative in `kind` would make this std::get throw.
  return storage::display(std::get<SyncError::Database>(error.kind).error);
}

}  // namespace velpra::sync
