// A remoteStorage account's answers: the WebFinger descriptor of discovery and the folder
// listings of a sync pass, with the address a user types to start it.

#include "fuzz/targets.h"
#include "src/payloads/webfinger.h"
#include "src/remote_storage/discovery.h"
#include "src/remote_storage/documents.h"

namespace velpra::fuzz {

void remote_storage(Bytes data) {
  const std::string_view text = text_of(data);
  (void)velpra::payloads::parse_jrd(text);
  (void)velpra::payloads::discover_storage(text);
  (void)velpra::remote_storage::read_storage_link(text);
  (void)velpra::remote_storage::parse_folder_listing(text);
  (void)velpra::remote_storage::parse_storage_address(text);
  (void)velpra::remote_storage::normalize_etag(text);
}

}  // namespace velpra::fuzz
