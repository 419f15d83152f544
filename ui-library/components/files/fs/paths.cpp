#include "ui-library/components/files/fs/paths.h"

#include "base/text/utf8.h"

namespace vorl::components {

namespace {

std::filesystem::path normal(const std::filesystem::path& p) {
  auto n = p.lexically_normal();
  // "a/b/" normalises to "a/b/" (an empty last component); drop it so it equals "a/b".
  if (!n.empty() && !n.has_filename() && n != n.root_path()) n = n.parent_path();
  return n;
}

}  // namespace

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
  return normal(a) == normal(b);
}

bool is_within(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto p = normal(path);
  auto f = normal(folder);
  auto pi = p.begin();
  for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
    if (pi == p.end() || *pi != *fi) return false;
  }
  return true;
}

std::filesystem::path entry_path(const std::filesystem::path& path) { return normal(path); }

std::optional<std::filesystem::path> parent_folder(const std::filesystem::path& path) {
  auto n = normal(path);
  if (!n.has_filename() || !n.has_parent_path()) return std::nullopt;
  return n.parent_path();
}

std::string file_name_bytes(const std::filesystem::path& path) {
  return normal(path).filename().string();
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
