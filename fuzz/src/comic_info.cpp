// A ComicInfo document from an archive or a folder: any XML, DOCTYPE and entities included,
// must read without reaching outside the document.

#include "src/archives/comic_info.h"

#include "fuzz/targets.h"

namespace velpra::fuzz {

void comic_info(Bytes data) {
  (void)velpra::archives::parse_comic_info(text_of(data));
  (void)velpra::archives::clean_meta_text(text_of(data));
}

}  // namespace velpra::fuzz
