#include "framework/asset/svg_document.h"

#include <cctype>

namespace fw {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Whether a reference stays inside the document.
bool internal_reference(std::string_view value) {
  std::size_t i = 0;
  while (i < value.size() && is_space(value[i])) ++i;
  value.remove_prefix(i);
  if (value.starts_with('#')) return true;
  if (value.size() < 5) return false;
  std::string scheme;
  for (char c : value.substr(0, 5))
    scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme == "data:";
}

}  // namespace

std::string strip_external_references(std::string_view svg) {
  std::string out;
  out.reserve(svg.size());
  std::size_t i = 0;
  while (i < svg.size()) {
    // An attribute name starts after white space inside a tag; look for `href` or `xlink:href`.
    if (is_space(svg[i])) {
      std::size_t name = i;
      while (name < svg.size() && is_space(svg[name])) ++name;
      std::size_t name_end = name;
      while (name_end < svg.size() && !is_space(svg[name_end]) && svg[name_end] != '=' &&
             svg[name_end] != '>' && svg[name_end] != '/') {
        ++name_end;
      }
      const std::string_view attr = svg.substr(name, name_end - name);
      if (attr == "href" || attr.ends_with(":href")) {
        std::size_t eq = name_end;
        while (eq < svg.size() && is_space(svg[eq])) ++eq;
        if (eq < svg.size() && svg[eq] == '=') {
          std::size_t q = eq + 1;
          while (q < svg.size() && is_space(svg[q])) ++q;
          if (q < svg.size() && (svg[q] == '"' || svg[q] == '\'')) {
            const std::size_t close = svg.find(svg[q], q + 1);
            if (close == std::string_view::npos) break;  // unterminated: drop the rest
            if (!internal_reference(svg.substr(q + 1, close - q - 1))) {
              i = close + 1;  // the attribute goes, with the white space before it
              continue;
            }
          }
        }
      }
      out.append(svg.substr(i, name_end - i));
      i = name_end;
      continue;
    }
    out += svg[i++];
  }
  return out;
}

}  // namespace fw
