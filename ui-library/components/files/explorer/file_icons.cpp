/*
 * Chooses an icon name for a file entry from its kind, its whole name or its extension. Two
 * constant tables map an extension to a short type; sorted copies, built on first use and shared
 * by later calls, are binary searched, and the short type is then turned into a full icon name.
 * Extensions are lower-cased into a buffer on the caller's stack, while the icon views returned
 * point at string literals, so they outlive both the buffer and the name passed in. The
 * optional-returning extension function stands apart and hands back an owned string instead.
 */
#include "ui-library/components/files/explorer/file_icons.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/text/case_mapping.h"
#include "base/text/utf8.h"

namespace vorl::components {

namespace {

using IconRow = std::pair<std::string_view, std::string_view>;

// Keys must be lower-case, since the name is folded before the search, and unique, since the sort
// does not keep equal keys in order. Each type on the right needs its own line in `coloured_icon`;
// without one the caller gets an empty view, not the generic icon.
constexpr std::array kColoured = {
    IconRow{"c", "c"},
    IconRow{"h", "c"},
    IconRow{"cc", "cpp"},
    IconRow{"cpp", "cpp"},
    IconRow{"hpp", "cpp"},
    IconRow{"cs", "csharp"},
    IconRow{"css", "css"},
    IconRow{"scss", "scss"},
    IconRow{"sass", "scss"},
    IconRow{"go", "go"},
    IconRow{"java", "java"},
    IconRow{"js", "js"},
    IconRow{"mjs", "js"},
    IconRow{"cjs", "js"},
    IconRow{"jsx", "reactjs"},
    IconRow{"ts", "typescript"},
    IconRow{"mts", "typescript"},
    IconRow{"cts", "typescript"},
    IconRow{"tsx", "reactts"},
    IconRow{"vue", "vue"},
    IconRow{"py", "python"},
    IconRow{"rs", "rust"},
    IconRow{"sh", "shell"},
    IconRow{"zsh", "shell"},
    IconRow{"bash", "shell"},
    IconRow{"ps1", "powershell"},
    IconRow{"sql", "sql"},
    IconRow{"html", "html"},
    IconRow{"htm", "html"},
    IconRow{"xml", "xml"},
    IconRow{"json", "json"},
    IconRow{"jsonc", "json"},
    IconRow{"yaml", "yaml"},
    IconRow{"yml", "yaml"},
    IconRow{"toml", "toml"},
    IconRow{"md", "markdown"},
    IconRow{"markdown", "markdown"},
    IconRow{"txt", "text"},
    IconRow{"log", "text"},
    IconRow{"pdf", "pdf2"},
    IconRow{"doc", "word"},
    IconRow{"docx", "word"},
    IconRow{"csv", "excel"},
    IconRow{"xls", "excel"},
    IconRow{"xlsx", "excel"},
    IconRow{"svg", "svg"},
    IconRow{"png", "image"},
    IconRow{"jpg", "image"},
    IconRow{"jpeg", "image"},
    IconRow{"gif", "image"},
    IconRow{"bmp", "image"},
    IconRow{"ico", "image"},
    IconRow{"webp", "image"},
    IconRow{"tif", "image"},
    IconRow{"tiff", "image"},
    IconRow{"zip", "zip"},
    IconRow{"gz", "zip"},
    IconRow{"7z", "zip"},
    IconRow{"tar", "zip"},
    IconRow{"rar", "zip"},
    IconRow{"mp3", "audio"},
    IconRow{"wav", "audio"},
    IconRow{"ogg", "audio"},
    IconRow{"flac", "audio"},
    IconRow{"mp4", "video"},
    IconRow{"mov", "video"},
    IconRow{"mkv", "video"},
    IconRow{"webm", "video"},
    IconRow{"ttf", "font"},
    IconRow{"otf", "font"},
    IconRow{"woff", "font"},
    IconRow{"woff2", "font"},
};

// The full icon names of kColoured, kept as literals so the views stay valid for ever.
std::string_view coloured_icon(std::string_view type) {
// `#t` turns the argument into text and the compiler joins the two adjacent literals, so `cpp`
// yields one constant, "i-vscode-icons-file-type-cpp", with nothing built at run time.
#define VORL_FILE_TYPE(t) \
  if (type == #t) return "i-vscode-icons-file-type-" #t;
  VORL_FILE_TYPE(c)
  VORL_FILE_TYPE(cpp)
  VORL_FILE_TYPE(csharp)
  VORL_FILE_TYPE(css)
  VORL_FILE_TYPE(scss)
  VORL_FILE_TYPE(go)
  VORL_FILE_TYPE(java)
  VORL_FILE_TYPE(js)
  VORL_FILE_TYPE(reactjs)
  VORL_FILE_TYPE(typescript)
  VORL_FILE_TYPE(reactts)
  VORL_FILE_TYPE(vue)
  VORL_FILE_TYPE(python)
  VORL_FILE_TYPE(rust)
  VORL_FILE_TYPE(shell)
  VORL_FILE_TYPE(powershell)
  VORL_FILE_TYPE(sql)
  VORL_FILE_TYPE(html)
  VORL_FILE_TYPE(xml)
  VORL_FILE_TYPE(json)
  VORL_FILE_TYPE(yaml)
  VORL_FILE_TYPE(toml)
  VORL_FILE_TYPE(markdown)
  VORL_FILE_TYPE(text)
  VORL_FILE_TYPE(pdf2)
  VORL_FILE_TYPE(word)
  VORL_FILE_TYPE(excel)
  VORL_FILE_TYPE(svg)
  VORL_FILE_TYPE(image)
  VORL_FILE_TYPE(zip)
  VORL_FILE_TYPE(audio)
  VORL_FILE_TYPE(video)
  VORL_FILE_TYPE(font)
#undef VORL_FILE_TYPE
  return {};
}

// Covers fewer extensions than the coloured table: `hpp` or `woff` is absent here and ends as the
// plain file icon in plain mode. `lock` is the one key found only here.
constexpr std::array kGeneric = {
    IconRow{"c", "code"},          IconRow{"h", "code"},          IconRow{"cs", "code"},
    IconRow{"go", "code"},         IconRow{"js", "code"},         IconRow{"py", "code"},
    IconRow{"rs", "code"},         IconRow{"sh", "code"},         IconRow{"ts", "code"},
    IconRow{"cpp", "code"},        IconRow{"css", "code"},        IconRow{"jsx", "code"},
    IconRow{"mjs", "code"},        IconRow{"ps1", "code"},        IconRow{"sql", "code"},
    IconRow{"tsx", "code"},        IconRow{"vue", "code"},        IconRow{"xml", "code"},
    IconRow{"html", "code"},       IconRow{"java", "code"},       IconRow{"scss", "code"},
    IconRow{"md", "text"},         IconRow{"doc", "text"},        IconRow{"log", "text"},
    IconRow{"pdf", "text"},        IconRow{"txt", "text"},        IconRow{"docx", "text"},
    IconRow{"markdown", "text"},   IconRow{"yml", "json"},        IconRow{"json", "json"},
    IconRow{"toml", "json"},       IconRow{"yaml", "json"},       IconRow{"jsonc", "json"},
    IconRow{"bmp", "image"},       IconRow{"gif", "image"},       IconRow{"ico", "image"},
    IconRow{"jpg", "image"},       IconRow{"png", "image"},       IconRow{"svg", "image"},
    IconRow{"tif", "image"},       IconRow{"jpeg", "image"},      IconRow{"tiff", "image"},
    IconRow{"webp", "image"},      IconRow{"7z", "archive"},      IconRow{"gz", "archive"},
    IconRow{"rar", "archive"},     IconRow{"tar", "archive"},     IconRow{"zip", "archive"},
    IconRow{"csv", "spreadsheet"}, IconRow{"xls", "spreadsheet"}, IconRow{"xlsx", "spreadsheet"},
    IconRow{"mp3", "audio"},       IconRow{"ogg", "audio"},       IconRow{"wav", "audio"},
    IconRow{"flac", "audio"},      IconRow{"mkv", "play"},        IconRow{"mov", "play"},
    IconRow{"mp4", "play"},        IconRow{"webm", "play"},       IconRow{"lock", "lock"},
};

// Expects a kind from the right-hand column of `kGeneric`. An empty kind, which is what a failed
// lookup gives, falls through to the plain file icon, so callers need no check of their own.
std::string_view generic_icon(std::string_view kind) {
  if (kind == "code") return "i-lucide-file-code";
  if (kind == "text") return "i-lucide-file-text";
  if (kind == "json") return "i-lucide-file-json";
  if (kind == "image") return "i-lucide-file-image";
  if (kind == "archive") return "i-lucide-file-archive";
  if (kind == "spreadsheet") return "i-lucide-file-spreadsheet";
  if (kind == "audio") return "i-lucide-file-audio";
  if (kind == "play") return "i-lucide-file-play";
  if (kind == "lock") return "i-lucide-file-lock";
  return "i-lucide-file";
}

// A table's rows by extension, sorted once: every row and suggestion looks an extension up.
template <std::size_t N>
std::array<IconRow, N> by_extension(std::array<IconRow, N> table) {
  // Sorts the by-value copy, leaving the constant table as written. The order is by character
  // value, so "7z" comes before "bmp", and it must match the comparison in `look_up`.
  std::ranges::sort(table, {}, &IconRow::first);
  return table;
}

// Needs a table sorted by extension. A miss returns an empty view, so no row may use an empty
// type.
template <std::size_t N>
std::string_view look_up(const std::array<IconRow, N>& sorted, std::string_view ext) {
  // `lower_bound` gives the first key not less than `ext`, which may be a different one: "cxx" in
  // the coloured table lands on "doc" and is rejected by the equality test. "zz" lands on the end,
  // which must be tested before `it` is dereferenced.
  const auto it = std::ranges::lower_bound(sorted, ext, {}, &IconRow::first);
  return it != sorted.end() && it->first == ext ? it->second : std::string_view();
}

// The local static is sorted on the first call, with initialisation that the language makes
// thread-safe, and the reference stays good for later calls.
const auto& coloured_by_extension() {
  static const auto sorted = by_extension(kColoured);
  return sorted;
}

const auto& generic_by_extension() {
  static const auto sorted = by_extension(kGeneric);
  return sorted;
}

// Independent of locale: 'A' (65) becomes 'a' (97), and bytes outside A to Z pass through
// unchanged.
char fold_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Whether `name` lower-cased (ASCII letters only) is `lower`.
bool folds_to(std::string_view name, std::string_view lower) {
  // Equal lengths are what make indexing `lower` in the loop valid. Only `name` is folded, so a
  // capital letter in `lower` could never match.
  if (name.size() != lower.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (fold_ascii(name[i]) != lower[i]) return false;
  }
  return true;
}

bool folded_starts_with(std::string_view name, std::string_view lower) {
  return name.size() >= lower.size() && folds_to(name.substr(0, lower.size()), lower);
}

// The extension as `icon_extension` gives it, lower-cased into `buffer`, when the tables can
// hold it (ASCII, at most eight bytes); else empty. Rows and suggestions ask for many names
// a frame: this allocates nothing.
constexpr std::size_t kLongestExtension = 8;
std::string_view table_extension(std::string_view name,
                                 std::array<char, kLongestExtension>& buffer) {
  if (name == "..") return {};
  const auto dot = name.rfind('.');
  // A leading dot alone does not start an extension, so ".bashrc" has none, while "a.tar.gz" gives
  // "gz".
  if (dot == std::string_view::npos || dot == 0) return {};
  const std::string_view ext = name.substr(dot + 1);
  // Keeps the writes below inside the buffer. The longest table key, "markdown", fills all eight
  // bytes; a longer key would need a larger `kLongestExtension` to be found.
  if (ext.size() > buffer.size()) return {};
  for (std::size_t i = 0; i < ext.size(); ++i) {
    // The cast matters where `char` is signed: such bytes would be negative and never compare as
    // 0x80 or above.
    if (static_cast<unsigned char>(ext[i]) >= 0x80) return {};
    buffer[i] = fold_ascii(ext[i]);
  }
  // The view points into the caller's buffer, so it is valid only while that buffer lives and is
  // not overwritten.
  return {buffer.data(), ext.size()};
}

}  // namespace

std::optional<std::string> icon_extension(std::string_view name) {
  // The last dot of ".." is at index 1, so the leading-dot test would let it through with an empty
  // extension.
  if (name == "..") return std::nullopt;
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  auto ext = name.substr(dot + 1);
  // Only the part after the dot is checked, so invalid bytes earlier in the name do not matter. A
  // name ending in a dot, such as "report.", passes with an empty string, which differs from no
  // extension.
  if (!velpra::text::is_valid_utf8(ext)) return std::nullopt;
  return velpra::text::ascii_lowercase(ext);
}

std::string_view file_icon_by_extension(std::string_view name) {
  std::array<char, kLongestExtension> buffer;
  const std::string_view ext = table_extension(name, buffer);
  return generic_icon(ext.empty() ? std::string_view() : look_up(generic_by_extension(), ext));
}

std::string_view file_icon_for_name(bool plain, std::string_view name, EntryKind kind,
                                    bool expanded) {
  // Kind is settled before any name is compared, so a folder called "license" keeps its folder
  // icon. `expanded` affects directories only.
  if (kind == EntryKind::Dir) return expanded ? "i-lucide-folder-open" : "i-lucide-folder";
  if (kind == EntryKind::Symlink) return "i-lucide-file-symlink";
  if (plain) return file_icon_by_extension(name);
  // Whole-name matches must precede the extension lookup, or "package.json" would get the JSON
  // icon. Names like "Dockerfile" and ".gitignore" have no extension to look up at all.
  if (folds_to(name, "license") || folds_to(name, "license.md")) {
    return "i-vscode-icons-file-type-license";
  }
  if (folds_to(name, "readme.md")) return "i-vscode-icons-file-type-markdown";
  if (folds_to(name, "cargo.toml") || folds_to(name, "cargo.lock")) {
    return "i-vscode-icons-file-type-cargo";
  }
  if (folds_to(name, "dockerfile")) return "i-vscode-icons-file-type-docker";
  if (folds_to(name, ".gitignore") || folds_to(name, ".gitattributes")) {
    return "i-vscode-icons-file-type-git";
  }
  if (folds_to(name, "package.json") || folds_to(name, "package-lock.json")) {
    return "i-vscode-icons-file-type-node";
  }
  // Twelve is the length of the prefix with its final dot, so "vorl.config.ts" matches and
  // "vorl.config" does not.
  if (name.size() >= 12 && folded_starts_with(name, "vorl.config.")) {
    return "i-vscode-icons-file-type-vorl";
  }
  if (name.size() >= 12 && folded_starts_with(name, "vite.config.")) {
    return "i-vscode-icons-file-type-vite";
  }
  // Thirteen is "tsconfig" (8) plus ".json" (5): it stops the two parts overlapping and `size() -
  // 5` from wrapping. "tsconfig.build.json" matches too.
  if (name.size() >= 13 && folded_starts_with(name, "tsconfig") &&
      folds_to(name.substr(name.size() - 5), ".json")) {
    return "i-vscode-icons-file-type-tsconfig";
  }
  std::array<char, kLongestExtension> buffer;
  const std::string_view ext = table_extension(name, buffer);
  if (!ext.empty()) {
    const auto type = look_up(coloured_by_extension(), ext);
    // An extension without a coloured type still gets a chance in the generic table: "yarn.lock"
    // ends up with the lock icon.
    if (!type.empty()) return coloured_icon(type);
    return generic_icon(look_up(generic_by_extension(), ext));
  }
  return generic_icon({});
}

}  // namespace vorl::components
