#include "src/records/manifest.h"

#include "src/records/debug_text.h"

namespace velpra::records {

std::string debug_text(const Page& p) {
  std::string out;
  DebugStruct(out, "Page").field("url", p.url).field("description", p.description).finish();
  return out;
}

std::string debug_text(const GroupPages& g) {
  std::string out;
  if (const auto* direct = std::get_if<GroupPages::Direct>(&g.value)) {
    out = "Direct(";
    append_debug(out, direct->pages);
  } else {
    out = "AdapterPath(";
    append_quoted(out, std::get<GroupPages::AdapterPath>(g.value).path);
  }
  out += ')';
  return out;
}

std::string debug_text(const Chapter& c) {
  std::string out;
  DebugStruct(out, "Chapter")
      .field("id", c.id)
      .field("number", c.number)
      .field("title", c.title)
      .field("volume", c.volume)
      .field("groups", c.groups)
      .field("published_at_unix", c.published_at_unix)
      .finish();
  return out;
}

std::string debug_text(const ParsedManifest& m) {
  std::string out;
  DebugStruct(out, "ParsedManifest").field("manga", m.manga).field("chapters", m.chapters).finish();
  return out;
}

}  // namespace velpra::records
