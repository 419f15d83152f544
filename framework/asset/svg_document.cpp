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

// One pass over the text.
std::string strip_once(std::string_view svg) {
  std::string out;
  out.reserve(svg.size());
  std::size_t i = 0;
  // Right after a removed attribute, a name that follows it at once is read as an attribute too:
  // the removal leaves a space in its place, so that the text on both sides never joins into one
  // name (`xlink:` + `href`).
  bool after_removal = false;
  while (i < svg.size()) {
    // An attribute name starts after white space inside a tag; look for `href` or `xlink:href`.
    if (is_space(svg[i]) || after_removal) {
      after_removal = false;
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
              if (i < svg.size() && !is_space(svg[i]) && svg[i] != '/' && svg[i] != '>') {
                out += ' ';
                after_removal = true;
              }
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

}  // namespace

std::string strip_external_references(std::string_view svg) {
  // A removal can still complete what stood before it (a name left with "=" and no value meets
  // the value after the removed reference), so the text is cut again until it stays the same.
  // One that keeps changing is made of such joins only and is refused whole.
  std::string out = strip_once(svg);
  for (int pass = 0; pass < 4; ++pass) {
    std::string again = strip_once(out);
    if (again == out) return out;
    out = std::move(again);
  }
  return {};
}

}  // namespace fw
