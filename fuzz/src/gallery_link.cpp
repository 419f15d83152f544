// Text pasted as a Cubari, gist or gallery album link.

#include "fuzz/targets.h"
#include "src/cubari/links.h"

namespace velpra::fuzz {

void gallery_link(Bytes data) { (void)velpra::cubari::read_gallery_link(text_of(data)); }

}  // namespace velpra::fuzz
