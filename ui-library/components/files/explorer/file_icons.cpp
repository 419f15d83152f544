#include "ui-library/components/files/explorer/file_icons.h"

#include <array>
#include <utility>

#include "base/text/case_mapping.h"
#include "base/text/utf8.h"

namespace vorl::components {

namespace {

using IconRow = std::pair<std::string_view, std::string_view>;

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

template <std::size_t N>
std::string_view look_up(const std::array<IconRow, N>& table, std::string_view ext) {
  for (const auto& [e, v] : table) {
    if (e == ext) return v;
  }
  return {};
}

}  // namespace

std::optional<std::string> icon_extension(std::string_view name) {
  if (name == "..") return std::nullopt;
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  auto ext = name.substr(dot + 1);
  if (!velpra::text::is_valid_utf8(ext)) return std::nullopt;
  return velpra::text::ascii_lowercase(ext);
}

std::string_view file_icon_by_extension(std::string_view name) {
  auto ext = icon_extension(name);
  return generic_icon(ext ? look_up(kGeneric, *ext) : std::string_view());
}

std::string_view file_icon_for_name(bool plain, std::string_view name, EntryKind kind,
                                    bool expanded) {
  if (kind == EntryKind::Dir) return expanded ? "i-lucide-folder-open" : "i-lucide-folder";
  if (kind == EntryKind::Symlink) return "i-lucide-file-symlink";
  if (plain) return file_icon_by_extension(name);
  std::string lower = velpra::text::ascii_lowercase(name);
  if (lower == "license" || lower == "license.md") return "i-vscode-icons-file-type-license";
  if (lower == "readme.md") return "i-vscode-icons-file-type-markdown";
  if (lower == "cargo.toml" || lower == "cargo.lock") return "i-vscode-icons-file-type-cargo";
  if (lower == "dockerfile") return "i-vscode-icons-file-type-docker";
  if (lower == ".gitignore" || lower == ".gitattributes") return "i-vscode-icons-file-type-git";
  if (lower == "package.json" || lower == "package-lock.json") {
    return "i-vscode-icons-file-type-node";
  }
  if (lower.size() >= 12 && lower.starts_with("vorl.config.")) {
    return "i-vscode-icons-file-type-vorl";
  }
  if (lower.size() >= 12 && lower.starts_with("vite.config.")) {
    return "i-vscode-icons-file-type-vite";
  }
  if (lower.size() >= 13 && lower.starts_with("tsconfig") && lower.ends_with(".json")) {
    return "i-vscode-icons-file-type-tsconfig";
  }
  if (auto ext = icon_extension(lower)) {
    auto type = look_up(kColoured, *ext);
    if (!type.empty()) return coloured_icon(type);
  }
  return file_icon_by_extension(name);
}

}  // namespace vorl::components
