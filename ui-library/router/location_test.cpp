/*
 * Checks how link texts become `LinkTarget`s and `Location`s and how they turn back into text.
 * Most tests walk a table of cases and stream the input into the check, so that a failing row can
 * be found. Some also feed a result back in, because a normalised path has to normalise to itself
 * and a formatted location has to parse to an equal one. The last test draws its inputs and
 * expected texts from a JSON file instead.
 */
#include "base/testing/testdata_dir.h"
#include "ui-library/router/location.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/json/json.h"
#include "ui-library/router/route.h"

namespace vorl::router {
namespace {

// Picks the name by the variant's index, so the array has to follow the order of alternatives in
// `LinkTarget`; an alternative added there needs its name here at the same place.
std::string kind_of(const LinkTarget& t) {
  constexpr const char* kNames[] = {"Location", "Href", "External", "History"};
  return kNames[t.index()];
}

// "1a:b" has no scheme because a scheme starts with a letter, "a_b:c" because "_" may not occur in
// one, and "a/b:c" because the "/" comes before the colon. "//host/p" names no host: its empty
// piece is dropped and "host" is an ordinary segment.
TEST(LinkTarget, ClassifiesTextByTheFirstColonThenTheLeadingSlash) {
  struct Case {
    std::string_view text;
    std::string kind;
    std::string path;  // for a Location
  } cases[] = {
      {"web:page", "External", ""},
      {"mailto:someone", "External", ""},
      {"C:x", "External", ""},
      {"a+b.c-d:e", "External", ""},
      {":x", "Href", ""},
      {"1a:b", "Href", ""},
      {"a/b:c", "Href", ""},
      {"", "Href", ""},
      {"a_b:c", "Href", ""},
      {"/a:b", "Location", "/a:b"},
      {"//host/p", "Location", "/host/p"},
  };
  for (const auto& c : cases) {
    const LinkTarget t = link_target_from_text(c.text);
    EXPECT_EQ(kind_of(t), c.kind) << c.text;
    // A location is compared by its path because its text may have been normalised, as with
    // "//host/p". The other kinds met here keep their text whole, so formatting must give the
    // input back.
    if (const auto* l = std::get_if<Location>(&t)) {
      EXPECT_EQ(l->path, c.path) << c.text;
    } else {
      EXPECT_EQ(fmt_link_target(t), c.text);
    }
  }
}

// In "/a%41%2f%zz b" the "%41" becomes a plain "A", "%2f" decodes to a slash and is written again
// as "%2F", the stray "%" becomes "%25" and the space "%20".
TEST(NormalizePath, DropsDotsAndEmptyPiecesAndEncodesCanonically) {
  struct Case {
    std::string_view text;
    std::string_view path;
  } cases[] = {
      {"/a//b/./c/../d/", "/a/b/d"},
      {"/../x", "/x"},
      {"", "/"},
      {"/", "/"},
      {"a/../..", "/"},
      {"/a%41%2f%zz b", "/aA%2F%25zz%20b"},
      {"/%2e%2E", "/%2E%2E"},  // decodes to "..", which stays one segment
      {"/%2e/x", "/%2E/x"},
      {"/%c3%a9/%FF", "/%C3%A9/%EF%BF%BD"},
      {"/\xC3\xA9", "/%C3%A9"},
      {"/\xFF\xC3", "/%EF%BF%BD%EF%BF%BD"},  // raw ill-formed bytes read as U+FFFD
      {"/!$&'()*+,-.:;=@_~", "/!$&'()*+,-.:;=@_~"},
      {"/\"<>[\\]^`{|}", "/%22%3C%3E%5B%5C%5D%5E%60%7B%7C%7D"},
      {"/a+b", "/a+b"},
  };
  for (const auto& c : cases) {
    const std::string once = normalize_path(c.text);
    EXPECT_EQ(once, c.path) << c.text;
    // A second pass must decode exactly what the first encoded: "%25zz" reads as "%zz" and is
    // written as "%25zz" again.
    EXPECT_EQ(normalize_path(once), once) << "not stable: " << c.text;
  }
}

TEST(PercentDecodeComponent, BorrowsTextWithoutEscapes) {
  const std::string_view plain = "a+b c";
  const MaybeOwned same = percent_decode_component(plain);
  EXPECT_TRUE(same.is_borrowed());
  // Equal contents would not prove that nothing was copied; the same address does. Such a result
  // is valid only as long as the input's characters are.
  EXPECT_EQ(same.view().data(), plain.data());
  const MaybeOwned decoded = percent_decode_component("a%20b%");
  EXPECT_FALSE(decoded.is_borrowed());
  EXPECT_EQ(decoded.view(), "a b%");
}

TEST(PathSegments, SkipEmptyPiecesAndDecodeEachOne) {
  using Pieces = std::vector<std::string>;
  // The text is split before its pieces are decoded, so the "%3B" in "a/b;c%3Bd;" yields a ";"
  // inside "c;d" and no further cut. The trailing separator adds no empty piece.
  struct Case {
    std::string_view text;
    char separator;
    Pieces pieces;
  } cases[] = {
      {"/series//a%20b/", '/', Pieces{"series", "a b"}},
      {"%zz/x", '/', Pieces{"%zz", "x"}},
      {"", '/', Pieces{}},
      {"///", '/', Pieces{}},
      {"a/b;c%3Bd;", ';', Pieces{"a/b", "c;d"}},
  };
  for (const Case& c : cases) EXPECT_EQ(path_segments(c.text, c.separator), c.pieces) << c.text;
}

// Each call appends to the same string, so the final text is the three results in a row: "%2E",
// "%2E%2E" and "a%2Fb%25".
TEST(EncodePathSegment, WritesDotSegmentsAndEmptyOnes) {
  std::string out;
  encode_path_segment("", out);
  EXPECT_EQ(out, "");
  encode_path_segment(".", out);
  encode_path_segment("..", out);
  encode_path_segment("a/b%", out);
  EXPECT_EQ(out, "%2E%2E%2Ea%2Fb%25");
}

// Cutting at "#" first leaves the later "?" of "/a?b#c?d" in the fragment. An empty query or
// fragment is not told apart from a missing one, so "/a/?#" is written back as "/a".
TEST(ParsePathLocation, SplitsAtTheFirstHashThenTheFirstQuestionMark) {
  struct Case {
    std::string_view text;
    Location location;
    std::string_view text_form;
  } cases[] = {
      {"/a?b#c?d", {"/a", "b", "c?d"}, "/a?b#c?d"},
      {"/p#%20x", {"/p", "", " x"}, "/p#%20x"},
      {"/a/b?x=1#top", {"/a/b", "x=1", "top"}, "/a/b?x=1#top"},
      {"/a/?#", {"/a", "", ""}, "/a"},
      {"/q?a%20b+c", {"/q", "a%20b+c", ""}, "/q?a%20b+c"},
      {"/f#%zz%C3%A9<`>", {"/f", "", "%zz\xC3\xA9<`>"}, "/f#%zz%C3%A9%3C%60%3E"},
      {"/f#%FF", {"/f", "", "\xEF\xBF\xBD"}, "/f#%EF%BF%BD"},
  };
  for (const auto& c : cases) {
    const Location l = parse_path_location(c.text);
    EXPECT_EQ(l, c.location) << c.text;
    EXPECT_EQ(fmt_location(l), c.text_form) << c.text;
    EXPECT_EQ(parse_path_location(fmt_location(l)), l) << "does not read back: " << c.text;
  }
  // Without a "%" the fragment is copied as written, raw bytes and all.
  EXPECT_EQ(parse_path_location("/f#\xFF\xC3\xA9").fragment, "\xFF\xC3\xA9");
  // This input stays out of the table because it does not read back: the raw byte is written as
  // "%FF", which parses to U+FFFD.
  EXPECT_EQ(fmt_location(parse_path_location("/f#\xFF")), "/f#%FF");
}

// The old fragment survives in none of these rows. The query survives only for an `Href` that
// starts with "#", so "" drops "q=1" while "#" keeps it.
TEST(ResolveLinkTarget, ResolvesHrefsAgainstTheCurrentLocationAsADirectory) {
  const Location current{"/s/t", "q=1", "old"};
  struct Case {
    std::string_view href;
    Location location;
  } cases[] = {
      {"#f", {"/s/t", "q=1", "f"}},     {"?z", {"/s/t", "z", ""}},
      {"?z#%20", {"/s/t", "z", "%20"}},  // taken as written
      {"u?v#w", {"/s/t/u", "v", "w"}},  {"../../..", {"/", "", ""}},
      {"../x", {"/s/x", "", ""}},       {"", {"/s/t", "", ""}},
      {"#", {"/s/t", "q=1", ""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve_link_target(Href(c.href), current), c.location) << c.href;
  }
  // A web browser would replace "series" here, as it resolves against the last "/"; this
  // resolution goes below it.
  EXPECT_EQ(resolve_link_target(Href("chapter"), Location{"/series"}),
            (Location{"/series/chapter"}));
  EXPECT_EQ(resolve_link_target(Location{"/x", "y", "z"}, current), (Location{"/x", "y", "z"}));
  EXPECT_EQ(resolve_link_target(External("web:page"), current), std::nullopt);
  EXPECT_EQ(resolve_link_target(History{-1}, current), std::nullopt);
  EXPECT_EQ(fmt_link_target(History{-1}), "history(-1)");
}

TEST(LocationFromSchemeUrl, TakesOnlyTheExactSchemeAndDropsTheAuthoritySlashes) {
  struct Case {
    std::string_view url;
    std::optional<Location> location;
  } cases[] = {
      {"web://app/read?x=1", Location{"/app/read", "x=1", ""}},
      {"web:", Location{"/", "", ""}},
      {"web:/", Location{"/", "", ""}},
      {"web:page#top", Location{"/page", "", "top"}},
      {"web:///a", Location{"/a", "", ""}},
      {"WEB://app", std::nullopt},
      {"webx://app", std::nullopt},
      {"web", std::nullopt},
      {"http://web:x", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(location_from_scheme_url(c.url, "web"), c.location) << c.url;
}

// "/ab" is not below "/a" although the text starts with it, since a prefix counts only where a "/"
// follows.
TEST(PathIsActive, PrefixesCountUnlessExactAndTheRootOnlyExactly) {
  struct Case {
    std::string_view current, path;
    bool active, exact;
  } cases[] = {
      {"/a/b", "/a", true, false}, {"/a/b", "/a/b", true, true}, {"/ab", "/a", false, false},
      {"/a/b", "/", false, false}, {"/", "/", true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(path_is_active(c.current, c.path, false), c.active) << c.current << " " << c.path;
    EXPECT_EQ(path_is_active(c.current, c.path, true), c.exact) << c.current << " " << c.path;
  }
}

// The fragment form agrees with the URL Standard's UTF-8 vectors from web-platform-tests.
TEST(FmtLocation, EncodesFragmentsLikeTheWebPlatformVectors) {
  std::ifstream in(VELPRA_TESTDATA_DIR + "/url/percent-encoding.json");
  std::stringstream text;
  text << in.rdbuf();
  const auto cases = velpra::json::parse(text.str());
  // The loop dereferences the parsed value, so the test has to stop here when the text did not
  // parse.
  ASSERT_TRUE(cases.has_value());
  int checked = 0;
  for (const auto& c : *cases->as_array()) {
    // An entry that is not an object holds no vector. Every object must have "input" and "output",
    // whose lookups are dereferenced unchecked; only a missing "utf-8" text is tolerated.
    if (c.as_object() == nullptr) continue;
    const auto* utf8 = c.find("output")->find("utf-8");
    if (utf8 == nullptr) continue;
    // The input is set as the decoded fragment directly, because parsing it would decode any
    // escapes first. It must not be empty, or no "#" would be written.
    const Location l{"/", "", *c.find("input")->as_string()};
    EXPECT_EQ(fmt_location(l), "/#" + *utf8->as_string());
    ++checked;
  }
  // Keeps the test from passing when every entry was skipped.
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace vorl::router
