/*
 * Answers questions about a path by string work alone: it reduces the path to a key with single
 * slashes and no trailing one, then compares or cuts that key. The disk is not consulted, so links
 * stay unresolved. The display functions go the other way, turning raw bytes into printable text
 * that can no longer serve as a path.
 */
#include "ui-library/components/files/fs/paths.h"

#include "base/text/utf8.h"

namespace vorl::components {

namespace {

// Where the last component of a key begins.
std::size_t last_component_at(std::string_view key) {
  const auto slash = key.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

// The key without its last component: "/" for a component right under the root.
std::string without_last(const std::string& key) {
  // A slash at index 0 is itself the parent, so "/a" gives "/", while "a/b" gives "a" and a bare
  // "a" gives an empty string.
  const std::size_t at = last_component_at(key);
  if (at == 0) return {};
  return at == 1 ? std::string("/") : key.substr(0, at - 1);
}

}  // namespace

std::string path_key(const std::filesystem::path& path) {
  const std::string& text = path.native();
  std::string key;
  key.reserve(text.size());
  for (const char c : text) {
    if (c == '/' && !key.empty() && key.back() == '/') continue;
    key.push_back(c);
  }
  // The loop leaves at most one trailing slash, so one pop is enough: "a//b/" becomes "a/b". The
  // size test keeps "/" whole.
  if (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  return path_key(a) == path_key(b);
}

bool is_within(const std::filesystem::path& path, const std::filesystem::path& folder) {
  const std::string p = path_key(path);
  const std::string f = path_key(folder);
  if (f.empty() || p == f) return true;
  if (!p.starts_with(f)) return false;
  // Here `p` is longer than `f`, so the index is in range. The slash test keeps "/a/bc" out of
  // "/a/b"; the root key already ends in its slash.
  return f == "/" || p[f.size()] == '/';
}

std::filesystem::path entry_path(const std::filesystem::path& path) {
  std::string key = path_key(path);
  // Counts the ".." components still to be paid for with a name. "/a/b/.." drops "..", then "b",
  // and stops at "/a". At the root any remaining count is dropped, so "/.." gives "/".
  std::size_t up = 0;
  while (!key.empty() && key != "/") {
    const std::string_view last = std::string_view(key).substr(last_component_at(key));
    if (last == ".") {
      key = without_last(key);
    } else if (last == "..") {
      key = without_last(key);
      ++up;
    } else if (up > 0) {
      key = without_last(key);
      --up;
    } else {
      break;
    }
  }
  return key;
}

std::optional<std::filesystem::path> parent_folder(const std::filesystem::path& path) {
  const std::string key = path_key(path);
  if (key == "/" || last_component_at(key) == 0) return std::nullopt;
  return without_last(key);
}

std::string file_name_bytes(const std::filesystem::path& path) {
  const std::string key = path_key(path);
  if (key == "/") return {};
  return key.substr(last_component_at(key));
}

std::string display_text(std::string_view bytes) {
  std::string valid = velpra::text::to_valid_utf8(bytes);
  std::string out;
  out.reserve(valid.size());
  for (std::size_t i = 0; i < valid.size(); ++i) {
    auto c = static_cast<unsigned char>(valid[i]);
    if (c < 0x20 || c == 0x7f) {
      out += "\xEF\xBF\xBD";
    } else if (c == 0xC2 && i + 1 < valid.size() &&
               static_cast<unsigned char>(valid[i + 1]) < 0xA0) {
      out += "\xEF\xBF\xBD";  // C1 controls U+0080..U+009F
      ++i;
    } else {
      out += valid[i];
    }
  }
  return out;
}

std::string path_display_text(const std::filesystem::path& path) {
  return display_text(path.native());
}

std::string display_name(const std::filesystem::path& path) {
  std::string name = file_name_bytes(path);
  return name.empty() ? path_display_text(path) : display_text(name);
}

}  // namespace vorl::components
