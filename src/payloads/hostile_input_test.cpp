// Answers from the open internet: every reader stops deep nesting with the recursion limit
// instead of exhausting the stack, and skips long unknown values.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "src/payloads/cubari_proxy.h"
#include "src/payloads/cubari_series.h"
#include "src/payloads/gist_manifest.h"
#include "src/payloads/list_server.h"
#include "src/payloads/mangadex.h"
#include "src/payloads/release_feed.h"
#include "src/payloads/scanlator.h"
#include "src/payloads/testing/read_result.h"
#include "src/payloads/webfinger.h"

namespace velpra::payloads {
namespace {

using testing::outcome;

// One row of the table the tests loop over. The parser is wrapped to return the text of outcome,
// so parsers with different record types can share one loop and one expected string.
struct Reader {
  const char* name;
  std::function<std::string(std::string_view)> read;
};

// Each lambda turns its parser's own result type into a string. A parser added here is covered by
// both nesting loops without further code.
const Reader kReaders[] = {
    {"manga single", [](auto b) { return outcome(parse_api_single<MangaEntity>(b)); }},
    {"chapter feed", [](auto b) { return outcome(parse_api_collection<ChapterEntity>(b)); }},
    {"at home", [](auto b) { return outcome(parse_at_home_response(b)); }},
    {"proxy series", [](auto b) { return outcome(parse_proxy_series(b)); }},
    {"gist manifest", [](auto b) { return outcome(parse_raw_manifest(b)); }},
    {"cubari series", [](auto b) { return outcome(parse_cubari_series(b)); }},
    {"ma chapters", [](auto b) { return outcome(parse_ma_chapters(b)); }},
    {"guya series", [](auto b) { return outcome(parse_guya_series(b)); }},
    {"release", [](auto b) { return outcome(parse_release(b)); }},
    {"jrd", [](auto b) { return outcome(parse_jrd(b)); }},
    {"list items", [](auto b) { return outcome(parse_items_page(b)); }},
};

TEST(HostileInput, DeepNestingStopsAtTheRecursionLimit) {
  // The brackets balance, so this is well-formed JSON and depth is the sole ground for refusing
  // it. The nesting sits under a key no record knows, so skipping a value must count depth too.
  const std::string deep =
      R"({"unknown":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
  for (const Reader& reader : kReaders) {
    EXPECT_EQ(reader.read(deep), "recursion limit exceeded") << reader.name;
  }
  // The same check for objects: 50,000 levels of {"a": around the number 1, closed by as many
  // braces plus the outer one.
  const std::string deep_objects = R"({"unknown":)" +
                                   [] {
                                     std::string s;
                                     for (int i = 0; i < 50000; ++i) s += R"({"a":)";
                                     return s;
                                   }() +
                                   "1" + std::string(50000, '}') + "}";
  for (const Reader& reader : kReaders) {
    EXPECT_EQ(reader.read(deep_objects), "recursion limit exceeded") << reader.name;
  }
}

TEST(HostileInput, LongUnknownValuesAreSkipped) {
  // 1 << 20 is 1,048,576 characters. The trailing comma lets the member be placed ahead of the
  // required ones, so a reader must get past it to succeed.
  const std::string long_text = R"("unknown":")" + std::string(1 << 20, 'x') + R"(",)";
  EXPECT_EQ(outcome(parse_api_single<MangaEntity>(R"({)" + long_text +
                                                  R"("data":{"id":"a","attributes":{}}})")),
            "ok");
  EXPECT_EQ(
      outcome(parse_proxy_series(R"({)" + long_text + R"("slug":"s","title":"t","chapters":{}})")),
      "ok");
}

}  // namespace
}  // namespace velpra::payloads
