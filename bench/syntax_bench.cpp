// The code highlighter, single-threaded, tokens and runs included, over at least 10 MB of code per
// rule set: the C headers under /usr/include and the Python standard library where the machine
// has them, generated code otherwise. Reported as bytes per second, highlighted the way the view
// does it, one code block at a time (a file of real code, 40 lines of generated code), and as one
// text of all of it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ui-library/components/syntax/highlight.h"

namespace {

using namespace vorl::components;
constexpr std::size_t kCorpusBytes = 10u << 20;

// Code in the pieces it is highlighted in, and all of it.
struct Corpus {
  std::vector<std::string> blocks;
  std::size_t bytes = 0;
  std::string source;
};

// Files under `root` ending in `extension`, read in path order until `kCorpusBytes`, one block
// each.
Corpus real_corpus(const std::filesystem::path& root, const std::string& extension) {
  Corpus out;
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  for (std::filesystem::recursive_directory_iterator it(
           root, std::filesystem::directory_options::skip_permission_denied, ec), end;
       it != end && !ec; it.increment(ec)) {
    if (it->is_regular_file(ec) && it->path().extension() == extension) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  for (const auto& path : files) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    out.bytes += text.str().size();
    out.blocks.push_back(std::move(text).str());
    if (out.bytes >= kCorpusBytes) break;
  }
  if (out.bytes < kCorpusBytes) return {};
  out.source = "real code";
  return out;
}

std::string sample(std::string_view language) {
  if (language == "rust") {
    return "fn main() {\n    let mut v: Vec<u32> = Vec::new(); // items\n    println!(\"{}\", "
           "v.len());\n    if let Some(x) = v.first() { return Ok(0x1f + 1_000); }\n}\n";
  }
  if (language == "ts") {
    return "export async function load(id: string): Promise<Item> {\n  const r = await "
           "fetch(`/items/${id}`); /* go */\n  return r.ok ? JSON.parse(r.body) : null;\n}\n";
  }
  if (language == "python") {
    return "def compute(items, limit=10):\n    \"\"\"Sum.\"\"\"\n    total = 0  # start\n    for i "
           "in items:\n        total += i * 2.5\n    return total if total else None\n";
  }
  if (language == "go") {
    return "func (s *Server) Handle(w http.ResponseWriter, r *http.Request) error {\n\tif r == nil "
           "{ return nil }\n\tfmt.Println(\"ok\", 42) // done\n\treturn nil\n}\n";
  }
  if (language == "c") {
    return "static int count_items(const struct list *l) {\n  int n = 0; /* walk */\n  for (; l; l "
           "= l->next) n += l->size * 0x10;\n  return n > 0 ? n : NULL;\n}\n";
  }
  if (language == "sh") {
    return "#!/bin/sh\nif [ -n \"$HOME\" ]; then\n  sudo apt install -y curl && echo 'done' # ok\n"
           "fi\nfor f in *.txt; do cat \"$f\"; done\n";
  }
  if (language == "json") {
    return "{\"name\": \"velpra\", \"version\": 3, \"tags\": [\"a\", \"b\"], \"on\": true, "
           "\"nested\": {\"k\": null, \"n\": -1.5e3}}\n";
  }
  if (language == "yaml") {
    return "- foo-bar: 12\n  name: \"x\" # note\n  list:\n    - yes\n    - 'quoted'\nkey: "
           "value\n";
  }
  if (language == "toml") {
    return "[package]\nname = \"velpra\"\nversion = \"0.3.1\" # here\ntext = \"\"\"\nmulti\nline\n\"\"\"\n"
           "on = true\ncount = 1_000\n";
  }
  if (language == "css") {
    return "@media (min-width: 640px) {\n  .card:hover { color: #ff0; margin: 0 4px !important; } "
           "/* hover */\n}\n";
  }
  return "<div class=\"row\" data-id='7'>\n  <span>{{ item.name }}</span><!-- note -->\n  <a "
         "href=\"/x\">link</a>\n</div>\n";
}

// The code of one rule set, built once per run of the program.
const Corpus& corpus(const std::string& language) {
  static std::map<std::string, Corpus> made;
  if (auto it = made.find(language); it != made.end()) return it->second;
  Corpus out;
  if (language == "c") out = real_corpus("/usr/include", ".h");
  if (language == "python") out = real_corpus("/usr/lib/python3.11", ".py");
  if (out.blocks.empty()) {
    // Blocks of 40 lines, as long as the longest code blocks of the generated document.
    out.source = "generated";
    const std::string unit = sample(language);
    const auto unit_lines = static_cast<std::size_t>(std::count(unit.begin(), unit.end(), '\n'));
    while (out.bytes < kCorpusBytes) {
      std::string block;
      for (std::size_t lines = 0; lines + unit_lines <= 40; lines += unit_lines) block += unit;
      out.bytes += block.size();
      out.blocks.push_back(std::move(block));
    }
  }
  return made.emplace(language, std::move(out)).first->second;
}

void report(benchmark::State& state, const Corpus& code, std::size_t runs) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * code.bytes));
  state.counters["runs"] = static_cast<double>(runs);
  state.counters["blocks"] = static_cast<double>(code.blocks.size());
  state.SetLabel(code.source);
}

// One call per code block, as the view highlights a document.
void BM_Highlight(benchmark::State& state, const std::string& language) {
  const Corpus& code = corpus(language);
  const SyntaxPalette palette = syntax_palette(false);
  std::size_t runs = 0;
  for (auto _ : state) {
    runs = 0;
    for (const std::string& block : code.blocks) {
      // The view hands each block's runs to its text element with their styles filled in.
      auto result = highlight_code(language, block, palette).text_runs();
      runs += result.size();
      benchmark::DoNotOptimize(result.data());
    }
  }
  report(state, code, runs);
}

// One call over all of the code joined: its run list alone is tens of megabytes, fresh from the
// system each time.
void BM_HighlightWhole(benchmark::State& state, const std::string& language) {
  const Corpus& code = corpus(language);
  std::string text;
  text.reserve(code.bytes);
  for (const std::string& block : code.blocks) text += block;
  const SyntaxPalette palette = syntax_palette(false);
  std::size_t runs = 0;
  for (auto _ : state) {
    auto result = highlight_code(language, text, palette);
    runs = result.runs.size();
    benchmark::DoNotOptimize(result.runs.data());
  }
  report(state, code, runs);
}

const int kRegistered = [] {
  for (const char* language :
       {"rust", "ts", "python", "go", "c", "sh", "json", "yaml", "toml", "css", "html"}) {
    benchmark::RegisterBenchmark((std::string("BM_Highlight/") + language).c_str(), BM_Highlight,
                                 std::string(language))
        ->Unit(benchmark::kMillisecond);
  }
  for (const char* language :
       {"rust", "ts", "python", "go", "c", "sh", "json", "yaml", "toml", "css", "html"}) {
    benchmark::RegisterBenchmark((std::string("BM_HighlightWhole/") + language).c_str(),
                                 BM_HighlightWhole, std::string(language))
        ->Unit(benchmark::kMillisecond);
  }
  return 0;
}();

}  // namespace

BENCHMARK_MAIN();
