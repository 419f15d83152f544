/*
 * Gives the three identifier types their diagnostic text and their JSON reading and writing. Both
 * go straight to the text member, so an identifier passes through unchanged apart from the
 * escaping of its output form.
 */
#include "src/records/ids.h"

#include "src/records/debug_text.h"

namespace velpra::records {
namespace {

// Quoting keeps an empty identifier visible, as in MangaId(""), and escapes quotation marks inside
// the text.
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

// Used outside the records namespace because the Codec members it defines belong to velpra::json,
// which must be nested in the namespace where they are defined.
#define VELPRA_ID_CODEC(Type)                                                              \
  bool velpra::json::Codec<Type>::read(::velpra::json::Reader& in, Type& out) {            \
    return in.read_string(out.text, "a string");                                           \
  }                                                                                        \
  void velpra::json::Codec<Type>::write(::velpra::json::Writer& out, const Type& value) {  \
    out.string(value.text);                                                                \
  }

// Each type declared with VELPRA_JSON_CODEC in the header gets its member definitions here.
VELPRA_ID_CODEC(velpra::records::SourceId)
VELPRA_ID_CODEC(velpra::records::MangaId)
VELPRA_ID_CODEC(velpra::records::ChapterId)
