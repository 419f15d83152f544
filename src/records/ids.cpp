#include "src/records/ids.h"

#include "src/records/debug_text.h"

namespace velpra::records {
namespace {

std::string wrapped(std::string_view type_name, std::string_view text) {
  std::string out(type_name);
  out += '(';
  append_quoted(out, text);
  out += ')';
  return out;
}

}  // namespace

std::string debug_text(const SourceId& id) { return wrapped("SourceId", id.text); }
std::string debug_text(const MangaId& id) { return wrapped("MangaId", id.text); }
std::string debug_text(const ChapterId& id) { return wrapped("ChapterId", id.text); }

}  // namespace velpra::records
