/*
 * Turns a language name, file name or path into an icon name with two fixed tables. The input is
 * trimmed, freed of a trailing remark and lower-cased, then cut down to the last part of its path.
 * That whole file name is looked up first and its extension second, so a special name wins over
 * the general icon of its type. When neither table has the key, the result is empty.
 */
#include "ui-library/components/syntax/language_icon.h"

#include <algorithm>
#include <span>
#include <utility>

#include "base/text/case_mapping.h"

namespace vorl::components {
namespace {

using IconRow = std::pair<std::string_view, std::string_view>;

// Keys are compared with the complete, lower-cased file name, so a row with an upper-case letter
// would never match. This table is asked first: `package.json` gets the Node icon here and never
// reaches the `json` row below.
constexpr IconRow kFileNameIcons[] = {
    {".env", "i-vscode-icons-file-type-dotenv"},
    {".env.example", "i-vscode-icons-file-type-dotenv"},
    {".npmrc", "i-vscode-icons-file-type-npm"},
    {".vorlrc", "i-vscode-icons-file-type-vorl"},
    {".vorlignore", "i-vscode-icons-file-type-vorl"},
    {"vorl.config.js", "i-vscode-icons-file-type-vorl"},
    {"vorl.config.ts", "i-vscode-icons-file-type-vorl"},
    {"vorl.schema.ts", "i-vscode-icons-file-type-vorl"},
    {".eslintrc", "i-vscode-icons-file-type-eslint"},
    {".eslintignore", "i-vscode-icons-file-type-eslint"},
    {".eslintrc.cjs", "i-vscode-icons-file-type-eslint"},
    {"eslint.config.js", "i-vscode-icons-file-type-eslint"},
    {"eslint.config.cjs", "i-vscode-icons-file-type-eslint"},
    {"eslint.config.mjs", "i-vscode-icons-file-type-eslint"},
    {"yarn.lock", "i-vscode-icons-file-type-yarn"},
    {".gitignore", "i-vscode-icons-file-type-git"},
    {"package.json", "i-vscode-icons-file-type-node"},
    {".editorconfig", "i-vscode-icons-file-type-editorconfig"},
    {"tsconfig.json", "i-vscode-icons-file-type-tsconfig"},
    {"tailwind.config.js", "i-vscode-icons-file-type-tailwind"},
    {"tailwind.config.ts", "i-vscode-icons-file-type-tailwind"},
};

// Keys have no dot and must be lower case. Extensions and language names share the table because a
// name without a dot is looked up whole, which is why both `rs` and `rust` have a row.
constexpr IconRow kExtensionIcons[] = {
    {"f", "i-vscode-icons-file-type-fortran"},
    {"h", "i-vscode-icons-file-type-cppheader"},
    {"sh", "i-lucide-terminal"},
    {"zsh", "i-lucide-terminal"},
    {"bash", "i-lucide-terminal"},
    {"terminal", "i-lucide-terminal"},
    {"cs", "i-vscode-icons-file-type-csharp"},
    {"fs", "i-vscode-icons-file-type-fsharp"},
    {"go", "i-vscode-icons-file-type-go"},
    {"hs", "i-vscode-icons-file-type-haskell"},
    {"js", "i-vscode-icons-file-type-js"},
    {"cjs", "i-vscode-icons-file-type-js"},
    {"mjs", "i-vscode-icons-file-type-js"},
    {"jsx", "i-vscode-icons-file-type-js"},
    {"javascript", "i-vscode-icons-file-type-js"},
    {"jl", "i-vscode-icons-file-type-julia"},
    {"kt", "i-vscode-icons-file-type-kotlin"},
    {"md", "i-vscode-icons-file-type-markdown"},
    {"markdown", "i-vscode-icons-file-type-markdown"},
    {"pl", "i-vscode-icons-file-type-perl"},
    {"py", "i-vscode-icons-file-type-python"},
    {"python", "i-vscode-icons-file-type-python"},
    {"rb", "i-vscode-icons-file-type-ruby"},
    {"rs", "i-vscode-icons-file-type-rust"},
    {"rust", "i-vscode-icons-file-type-rust"},
    {"ts", "i-vscode-icons-file-type-typescript"},
    {"cts", "i-vscode-icons-file-type-typescript"},
    {"mts", "i-vscode-icons-file-type-typescript"},
    {"tsx", "i-vscode-icons-file-type-typescript"},
    {"typescript", "i-vscode-icons-file-type-typescript"},
    {"ino", "i-vscode-icons-file-type-arduino"},
    {"asm", "i-vscode-icons-file-type-assembly"},
    {"bun", "i-vscode-icons-file-type-bun"},
    {"css", "i-vscode-icons-file-type-css"},
    {"exs", "i-vscode-icons-file-type-elixir"},
    {"erl", "i-vscode-icons-file-type-erlang"},
    {"ico", "i-vscode-icons-file-type-favicon"},
    {"lsp", "i-vscode-icons-file-type-lisp"},
    {"npm", "i-vscode-icons-file-type-npm"},
    {"npx", "i-vscode-icons-file-type-npm"},
    {"ps1", "i-vscode-icons-file-type-powershell"},
    {"psd1", "i-vscode-icons-file-type-powershell"},
    {"psm1", "i-vscode-icons-file-type-powershell"},
    {"sbt", "i-vscode-icons-file-type-scala"},
    {"vue", "i-vscode-icons-file-type-vue"},
    {"yml", "i-vscode-icons-file-type-yaml"},
    {"yaml", "i-vscode-icons-file-type-yaml"},
    {"dart", "i-vscode-icons-file-type-dartlang"},
    {"deno", "i-vscode-icons-file-type-deno"},
    {"html", "i-vscode-icons-file-type-html"},
    {"json", "i-vscode-icons-file-type-json"},
    {"vorl", "i-vscode-icons-file-type-vorl"},
    {"pnpm", "i-vscode-icons-file-type-pnpm"},
    {"toml", "i-vscode-icons-file-type-toml"},
    {"yarn", "i-vscode-icons-file-type-yarn"},
    {"bicep", "i-vscode-icons-file-type-bicep"},
    {"bicepparam", "i-vscode-icons-file-type-bicep"},
    {"gleam", "i-vscode-icons-file-type-gleam"},
};

// A linear search for an exact match, in which the first of two equal keys would win. The icon
// name is copied into a string of its own.
std::optional<std::string> icon_row_lookup(std::span<const IconRow> rows, std::string_view key) {
  auto found = std::find_if(rows.begin(), rows.end(),
                            [key](const IconRow& r) { return r.first == key; });
  if (found == rows.end()) return std::nullopt;
  return std::string(found->second);
}

// Only moves the ends of the view, so the result still points into the caller's text. A blank
// input becomes an empty view.
std::string_view icon_trim(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<std::string> code_language_icon(std::string_view name) {
  name = icon_trim(name);
  // A remark counts only at the very end. `main.rs (v2)` is cut to `main.rs`, while `notes
  // (draft).md` stays whole and is later matched by `md`. The first " (" is the cut, so several
  // remarks go together. After trimming, " (x)" has no space before its bracket and is kept as it
  // is.
  if (name.ends_with(')')) {
    if (auto cut = name.find(" ("); cut != std::string_view::npos) name = name.substr(0, cut);
  }
  // `file` and `ext` below are views into this string, so it has to live until the last lookup.
  std::string lower = velpra::text::ascii_lowercase(name);
  // Compared before the folders are removed, because `settings.json` alone would get the plain
  // JSON icon. The match is on the whole input, so `web/.vscode/settings.json` does get the JSON
  // icon.
  if (lower == ".vscode/settings.json") return "i-vscode-icons-file-type-vscode";
  std::string_view file = lower;
  if (auto slash = file.rfind('/'); slash != std::string_view::npos) file = file.substr(slash + 1);
  if (auto hit = icon_row_lookup(kFileNameIcons, file)) return hit;
  std::string_view ext = file;
  // The last dot decides: `a.test.ts` is looked up as `ts`. Without a dot the whole name is the
  // key, and a name ending in a dot leaves an empty key, which no row has.
  if (auto dot = file.rfind('.'); dot != std::string_view::npos) ext = file.substr(dot + 1);
  return icon_row_lookup(kExtensionIcons, ext);
}

}  // namespace vorl::components
