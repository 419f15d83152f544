// The code highlighter, single-threaded, tokens and runs included, over at least 10 MB of code per
// rule set: the C headers under /usr/include and the Python standard library where the machine
// has them, generated code otherwise. Reported as bytes per second.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ui-library/components/syntax/highlight.h"

namespace {

using namespace vorl::components;
constexpr std::size_t kCorpusBytes = 10u << 20;

// Files under `root` ending in `extension`, read in path order until `kCorpusBytes`.
std::string real_corpus(const std::filesystem::path& root, const std::string& extension) {
  std::string out;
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
    out += text.str();
    if (out.size() >= kCorpusBytes) break;
  }
  return out.size() >= kCorpusBytes ? out : std::string();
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

std::string corpus(std::string_view language, std::string* source) {
  std::string text;
  if (language == "c") text = real_corpus("/usr/include", ".h");
  if (language == "python") text = real_corpus("/usr/lib/python3.11", ".py");
  if (!text.empty()) {
    *source = "real code";
    return text;
  }
  *source = "generated";
  const std::string unit = sample(language);
  while (text.size() < kCorpusBytes) text += unit;
  return text;
}

void BM_Highlight(benchmark::State& state, std::string language) {
  std::string source;
  const std::string text = corpus(language, &source);
  const SyntaxPalette palette = syntax_palette(false);
  std::size_t runs = 0;
  for (auto _ : state) {
    auto result = highlight_code(language, text, palette);
    runs = result.size();
    benchmark::DoNotOptimize(result.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["runs"] = static_cast<double>(runs);
  state.SetLabel(source);
}

const int kRegistered = [] {
  for (const char* language :
       {"rust", "ts", "python", "go", "c", "sh", "json", "yaml", "toml", "css", "html"}) {
    benchmark::RegisterBenchmark((std::string("BM_Highlight/") + language).c_str(), BM_Highlight,
                                 std::string(language))
        ->Unit(benchmark::kMillisecond);
  }
  return 0;
}();

}  // namespace

BENCHMARK_MAIN();
