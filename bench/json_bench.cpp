// Reading a 5 MB array of chapter-like records: checking it without building anything, and
// reading it into typed records, each beside nlohmann::json on the same bytes.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/json/codec.h"

namespace bench {

struct Page {
  std::string url;
  std::optional<std::string> description;
};

// The order of the alternatives is part of the contract: 0 is a page list and 1 a path string. The
// codec table, from_json and same_records rely on it by index or type. A struct of its own, not an
// alias, gives the codec macros a bench type to name.
struct Group : std::variant<std::vector<Page>, std::string> {
  using variant::variant;
};

struct Chapter {
  std::string id;
  std::string number;
  std::string title;
  std::optional<std::string> volume;
  std::map<std::string, Group> groups;
  std::optional<std::int64_t> published_at_unix;
};

}  // namespace bench

VELPRA_JSON_CODEC(bench::Page);
VELPRA_JSON_CODEC(bench::Group);
VELPRA_JSON_CODEC(bench::Chapter);

namespace bench {
namespace {

namespace json = velpra::json;

constexpr json::Field kPageFields[] = {
    json::field<&Page::url>("url"),
    json::field<&Page::description>("description"),
};
constexpr json::Record<Page> kPage{.name = "Page", .fields = kPageFields};

// The indexes must follow the variant's order in Group, and the names are the keys that document()
// writes inside each group.
constexpr json::Alternative<Group> kGroupAlternatives[] = {
    json::alternative<Group, 0>("Direct"),
    json::alternative<Group, 1>("AdapterPath"),
};
constexpr json::Tagged<Group> kGroup{kGroupAlternatives};

constexpr json::Field kChapterFields[] = {
    json::field<&Chapter::id>("id"),
    json::field<&Chapter::number>("number"),
    json::field<&Chapter::title>("title"),
    json::field<&Chapter::volume>("volume"),
    json::field<&Chapter::groups>("groups"),
    json::field<&Chapter::published_at_unix>("published_at_unix"),
};
constexpr json::Record<Chapter> kChapter{.name = "Chapter", .fields = kChapterFields};

}  // namespace
}  // namespace bench

// These lines stand after the tables because each one names its table, and outside bench because
// they spell the types in full.
VELPRA_JSON_DEFINE_CODEC(bench::Page, bench::kPage)
VELPRA_JSON_DEFINE_CODEC(bench::Group, bench::kGroup)
VELPRA_JSON_DEFINE_CODEC(bench::Chapter, bench::kChapter)

namespace bench {

// The same records read through nlohmann::json: parse to its tree, then convert.
void from_json(const nlohmann::json& j, Page& p) {
  p.url = j.at("url").get<std::string>();
  // at() throws when the key is missing, so a page must carry "description"; a null leaves the
  // optional empty.
  const auto& d = j.at("description");
  if (!d.is_null()) p.description = d.get<std::string>();
}

// nlohmann finds both from_json overloads by argument-dependent lookup, so they must stay in bench
// beside their types; inside the unnamed namespace they would not be found.
void from_json(const nlohmann::json& j, Chapter& c) {
  c.id = j.at("id").get<std::string>();
  c.number = j.at("number").get<std::string>();
  c.title = j.at("title").get<std::string>();
  if (auto v = j.find("volume"); v != j.end() && !v->is_null()) c.volume = v->get<std::string>();
  for (const auto& [name, group] : j.at("groups").items()) {
    // "Direct" wins when present; a group with neither key makes at() throw.
    if (auto direct = group.find("Direct"); direct != group.end()) {
      c.groups.emplace(name, Group(direct->get<std::vector<Page>>()));
    } else {
      c.groups.emplace(name, Group(group.at("AdapterPath").get<std::string>()));
    }
  }
  if (auto p = j.find("published_at_unix"); p != j.end() && !p->is_null()) {
    c.published_at_unix = p->get<std::int64_t>();
  }
}

namespace {

// About 5 MB of chapters as a source client would store them, with keys no record names.
const std::string& document() {
  // Built once, at the first call. Every benchmark fetches the text before its loop, so this cost
  // is never timed.
  static const std::string text = [] {
    std::string out = "[";
    // The size is tested before each record, so the last one carries the text past 5,000,000
    // bytes.
    for (int i = 0; out.size() < 5'000'000; ++i) {
      if (i > 0) out += ",\n";
      out += fmt::format(
          R"({{"id":"ch-{:06}","number":"{}.{}","title":"Chapter {} \"The \u00e9lan\"",)", i, i / 3,
          i % 3, i);
      // Every fourth record has a null volume; i = 81 gives "2".
      out += i % 4 == 0 ? R"("volume":null,)" : fmt::format(R"("volume":"{}",)", i / 40);
      out += R"("groups":{)";
      out += fmt::format(R"("Group {}":{{"Direct":[)", i % 7);
      for (int p = 0; p < 8; ++p) {
        if (p > 0) out += ",";
        // Since p stays below 131, no two pages share a hex number: i = 2, p = 3 gives 265,
        // written 00000109. Only page 0 has a description, with an escaped line break in it.
        out += fmt::format(
            R"({{"url":"https://images.example.org/data/{:08x}/{}.png","description":{}}})",
            i * 131 + p, p, p == 0 ? "\"cover page\\n\"" : "null");
      }
      out += "]}";
      // Every fifth record gets a second group, so that both alternatives of Group are read.
      if (i % 5 == 0) out += fmt::format(R"(,"Proxy":{{"AdapterPath":"/proxy/api/{}/"}})", i);
      out += "},";
      // The sum fits an int: a record takes over 600 bytes, so i stays below about 8,400.
      out += fmt::format(R"("published_at_unix":{},)", 1600000000 + i * 3600);
      out += R"("stats":{"views":12345,"rating":4.75,"tags":["a","b",true,null]}})";
    }
    out += "]";
    return out;
  }();
  return text;
}

void ours_skip(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    auto r = json::validate(text);
    if (!r) state.SkipWithError(r.error().display().c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void nlohmann_accept(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    if (!nlohmann::json::accept(text)) state.SkipWithError("not accepted");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Both readers must see the same records before their speeds mean anything.
bool same_records(const std::vector<Chapter>& a, const std::vector<Chapter>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const Chapter& x = a[i];
    const Chapter& y = b[i];
    if (x.id != y.id || x.title != y.title || x.volume != y.volume ||
        x.published_at_unix != y.published_at_unix || x.groups.size() != y.groups.size()) {
      return false;
    }
    // The group counts are already known to be equal, so finding each name of x in y proves that
    // the names match.
    for (const auto& [name, group] : x.groups) {
      auto it = y.groups.find(name);
      // The equal index is what lets std::get<0> below run without throwing.
      if (it == y.groups.end() || group.index() != it->second.index()) return false;
      if (const auto* pages = std::get_if<0>(&group)) {
        const auto& other = std::get<0>(it->second);
        // front() and back() need non-empty lists; document() writes eight pages into each.
        if (pages->size() != other.size() || pages->back().url != other.back().url ||
            pages->front().description != other.front().description) {
          return false;
        }
      }
    }
  }
  return true;
}

void ours_typed(benchmark::State& state) {
  const std::string& text = document();
  // Runs ahead of the loop, so the comparison is not timed.
  if (!same_records(*json::read<std::vector<Chapter>>(text),
                    nlohmann::json::parse(text).get<std::vector<Chapter>>())) {
    state.SkipWithError("the two readers disagree");
    return;
  }
  for (auto _ : state) {
    // The records die at the end of each pass, so freeing them is timed too, as in nlohmann_typed.
    auto chapters = json::read<std::vector<Chapter>>(text);
    if (!chapters) state.SkipWithError(chapters.error().display().c_str());
    benchmark::DoNotOptimize(chapters);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void nlohmann_typed(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    // The temporary tree lives until the conversion ends, so this time covers building the tree,
    // converting it and freeing both.
    auto chapters = nlohmann::json::parse(text).get<std::vector<Chapter>>();
    benchmark::DoNotOptimize(chapters);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void ours_tree(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    auto tree = json::parse(text);
    benchmark::DoNotOptimize(tree);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void nlohmann_tree(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    auto tree = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(tree);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Registered in pairs, so each reader's result is listed next to its counterpart's.
BENCHMARK(ours_skip)->Unit(benchmark::kMillisecond);
BENCHMARK(nlohmann_accept)->Unit(benchmark::kMillisecond);
BENCHMARK(ours_typed)->Unit(benchmark::kMillisecond);
BENCHMARK(nlohmann_typed)->Unit(benchmark::kMillisecond);
BENCHMARK(ours_tree)->Unit(benchmark::kMillisecond);
BENCHMARK(nlohmann_tree)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace bench

BENCHMARK_MAIN();
