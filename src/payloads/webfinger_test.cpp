/*
 * Builds WebFinger answers as text and checks what parse_jrd reads and what discover_storage makes
 * of it. Small helpers assemble the bodies: storage_link writes one link and with_links wraps
 * links into a descriptor. discovered() turns the result into one line of text, so the discovery
 * tables compare plain strings. ReadRules goes through outcome() instead, because discovery does
 * not tell why a body failed.
 */
#include "src/payloads/webfinger.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "src/payloads/testing/read_result.h"

namespace velpra::payloads {
namespace {

using testing::json_text;
using testing::outcome;

// Spelled out again instead of using the header's constants, so a change to kRemoteStorageRel or
// kImplicitGrantProperty makes these tests fail.
constexpr std::string_view kRel = "http://tools.ietf.org/id/draft-dejong-remotestorage";
constexpr std::string_view kAuth = "http://tools.ietf.org/html/rfc6749#section-4.2";

// Both arguments go in as raw JSON, not as texts: a caller passes the quotes with a URL, or null,
// true or 5 to try another type. Doubled braces in the format string come out as single ones.
std::string storage_link(std::string_view href, std::string_view auth) {
  return fmt::format(R"({{"rel":"{}","href":{},"properties":{{"{}":{}}}}})", kRel, href, kAuth,
                     auth);
}

// The caller puts the commas between links. Braces inside the argument need no doubling, since
// only the format string is scanned for them.
std::string with_links(std::string_view links) {
  return fmt::format(R"({{"subject":"acct:ana@storage.example","links":[{}]}})", links);
}

// Gives "nothing", or the storage root and the authorization endpoint with a space between them.
std::string discovered(std::string_view body) {
  const auto found = discover_storage(body);
  if (!found) return "nothing";
  return std::string(found->storage_root.href()) + " " +
         std::string(found->authorization_endpoint.href());
}

TEST(WebFinger, ReadsARealDescriptor) {
  // The whole body is a format string, so its JSON braces are doubled and "}}}}" closes two
  // objects. The two "{}" take the relation and the property name.
  const std::string body = fmt::format(R"({{
    "subject": "acct:ana@storage.example",
    "aliases": ["https://storage.example/ana"],
    "links": [
      {{"rel": "http://webfinger.net/rel/profile-page", "href": "https://storage.example/ana",
        "type": "text/html", "titles": {{"en": "Profile"}}}},
      {{"rel": "{}", "href": "https://storage.example/storage/ana",
        "properties": {{
          "http://tools.ietf.org/html/rfc7233": "GET",
          "{}": "https://storage.example/oauth/ana",
          "http://tools.ietf.org/html/rfc6750#section-2.3": null,
          "https://storage.example/ns/quota": null
        }}}}
    ]
  }})",
                                       kRel, kAuth);
  const auto jrd = parse_jrd(body);
  ASSERT_TRUE(jrd) << jrd.error().message;
  ASSERT_EQ(jrd->links.size(), 2u);
  EXPECT_EQ(jrd->links[0].href, "https://storage.example/ana");
  // The profile link has no "properties", which leaves an empty object.
  EXPECT_TRUE(jrd->links[0].properties.empty());
  const Link& storage = jrd->links[1];
  EXPECT_EQ(storage.rel, kRel);
  // Properties with a null value are kept, so the four names of the body give four entries.
  ASSERT_EQ(storage.properties.size(), 4u);
  EXPECT_EQ(storage.properties[0].key, "http://tools.ietf.org/html/rfc7233");
  EXPECT_EQ(storage.properties[1].key, kAuth);
  EXPECT_EQ(discovered(body),
            "https://storage.example/storage/ana https://storage.example/oauth/ana");
}

// The first storage link decides alone: if it lacks its "href" or its endpoint, a complete link
// after it does not help. A link of another relation is passed over, but it must still read, so
// one without "rel" spoils the whole answer.
TEST(WebFinger, DiscoveryFindsOnlyACompleteFirstStorageLink) {
  // The complete link that many rows start from or place after a faulty one.
  const std::string good =
      storage_link(R"("https://s.example/ana")", R"("https://s.example/auth")");
  const std::string other = R"({"rel":"lrdd","href":"https://s.example/x"})";
  struct Case {
    std::string body;
    const char* found;
  } cases[] = {
      {with_links(good), "https://s.example/ana https://s.example/auth"},
      {with_links(other + "," + good), "https://s.example/ana https://s.example/auth"},
      {"{}", "nothing"},
      {"[]", "nothing"},
      {R"({"links":null})", "nothing"},
      {R"({"links":[],"links":[])", "nothing"},
      {with_links(R"({"href":"https://s.example/x"},)" + good), "nothing"},
      {with_links(fmt::format(R"({{"rel":"{}","properties":{{"{}":"https://s.example/a"}}}},)",
                              kRel, kAuth) +
                  good),
       "nothing"},
      {with_links(fmt::format(R"({{"rel":"{}","href":"https://s.example/ana"}})", kRel)),
       "nothing"},
      {with_links(
           fmt::format(R"({{"rel":"{}","href":"https://s.example/ana","properties":null}})", kRel)),
       "nothing"},
      {with_links(storage_link(R"("https://s.example/ana")", "null")), "nothing"},
      {with_links(storage_link(R"("https://s.example/ana")", "true")), "nothing"},
      {with_links(storage_link(R"("https://s.example/ana")", "5")), "nothing"},
      {with_links(storage_link(R"("https://s.example/ana")", R"("http://s.example/auth")")),
       "nothing"},
      {with_links(storage_link(R"("http://s.example/ana")", R"("https://s.example/auth")")),
       "nothing"},
      {with_links(storage_link(R"("/storage/ana")", R"("https://s.example/auth")")), "nothing"},
      {with_links(storage_link("null", R"("https://s.example/auth")")), "nothing"},
      {with_links(fmt::format(R"(["{}","https://s.example/ana"])", kRel)), "nothing"},
      {with_links(fmt::format(R"(["{}","https://s.example/ana",{{"{}":"https://s.example/a"}}])",
                              kRel, kAuth)),
       "https://s.example/ana https://s.example/a"},
      {with_links(good) + " \n\t\r", "https://s.example/ana https://s.example/auth"},
      {with_links(good) + " x", "nothing"},
      {R"({"aliases":[1,{}],"subject":{"deep":[[[]]]},"links":[)" + good + "]}",
       "https://s.example/ana https://s.example/auth"},
  };
  // Both URLs must be https, and "/storage/ana" is refused as it has no scheme. A link in array
  // form counts like any other: with two elements it reads but has no endpoint, with a third it is
  // discovered. White space after the descriptor is accepted, any other text is not.
  for (const auto& c : cases) EXPECT_EQ(discovered(c.body), c.found) << c.body;
}

// Only the current relation names the storage: a link of the earlier drafts' "remotestorage"
// relation is passed over like any other.
TEST(WebFinger, OnlyTheCurrentRelationNamesTheStorage) {
  // Makes a link that is complete but for its relation, so the relation alone decides whether it
  // is found.
  const auto link = [](std::string_view rel, std::string_view root) {
    return fmt::format(R"({{"rel":"{}","href":"{}","properties":{{"{}":"https://s.example/auth"}}}})",
                       rel, root, kAuth);
  };
  const std::string older = link("remotestorage", "https://s.example/old");
  const std::string current = link(kRel, "https://s.example/new");
  struct Case {
    std::string body;
    const char* found;
  } cases[] = {
      {with_links(older), "nothing"},
      {with_links(older + "," + current), "https://s.example/new https://s.example/auth"},
      {with_links(current + "," + older), "https://s.example/new https://s.example/auth"},
      {with_links(R"({"rel":"remotestorage"},)" + current),
       "https://s.example/new https://s.example/auth"},
      {with_links(R"({"rel":"remotestorage"},)" + older), "nothing"},
      {with_links(link("RemoteStorage", "https://s.example/old")), "nothing"},
  };
  // The current link is found before or after the older one, so order plays no part between
  // different relations. "RemoteStorage", which differs from the older name in case, gives nothing
  // either.
  for (const auto& c : cases) EXPECT_EQ(discovered(c.body), c.found) << c.body;
}

// A descriptor and its links may be objects or arrays: "[]" and "[[]]" both give no links, while a
// second element after the links is "trailing characters". A null is accepted for "href" but not
// for "links" or "properties".
TEST(WebFinger, ReadRules) {
  struct Case {
    std::string body;
    const char* outcome;
  } cases[] = {
      {"{}", "ok"},
      {"[]", "ok"},
      {R"([[]])", "ok"},
      {R"([[],1])", "trailing characters"},
      {R"({"links":null})", "invalid type: null, expected a sequence"},
      {R"({"links":[],"links":[]})", "duplicate field `links`"},
      {R"({"links":[{"href":"x"}]})", "missing field `rel`"},
      {R"({"links":[{"rel":5}]})", "invalid type: integer `5`, expected a string"},
      {R"({"links":[{"rel":"r","rel":"r"}]})", "duplicate field `rel`"},
      {R"({"links":[{"rel":"r","properties":null}]})", "invalid type: null, expected a map"},
      {R"({"links":[{"rel":"r","properties":{"a":1,"b":[null],"a":{"x":true}}}]})", "ok"},
      {R"({"links":[{"rel":"r","href":null}]})", "ok"},
      {R"({"links":[["r"]]})", "invalid length 1, expected struct Link with 3 elements"},
      {R"({"links":[["r",null]]})", "ok"},
      {R"({"links":[["r",null,{},1]]})", "trailing characters"},
      {R"({"links":[5]})", "invalid type: integer `5`, expected struct Link"},
      {R"(5)", "invalid type: integer `5`, expected struct Jrd"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(parse_jrd(c.body)), c.outcome) << c.body;

  // The second "b" puts 3 in the place of 1 without moving, so "b" stays ahead of "a" and two
  // entries remain.
  const auto repeated = parse_jrd(R"({"links":[{"rel":"r","properties":{"b":1,"a":2,"b":3}}]})");
  ASSERT_TRUE(repeated);
  const auto& properties = repeated->links[0].properties;
  ASSERT_EQ(properties.size(), 2u);
  EXPECT_EQ(properties[0].key, "b");
  EXPECT_EQ(json_text(properties[0].value), "3");
  EXPECT_EQ(properties[1].key, "a");
}

TEST(WebFinger, NestingStopsAt127Levels) {
  // Expects at least 2 levels; with 1 the member "subject" would have no value.
  const auto nested = [](int levels) {
    // The descriptor's own object is the first level.
    std::string body = R"({"subject":)";
    // Starts at 1 because the object is already one level: nested(127) holds 126 arrays.
    for (int i = 1; i < levels; ++i) body += "[";
    for (int i = 1; i < levels; ++i) body += "]";
    return body + "}";
  };
  // "subject" is skipped, not stored, yet its depth counts: 127 levels read and one more fails.
  EXPECT_EQ(outcome(parse_jrd(nested(127))), "ok");
  EXPECT_EQ(outcome(parse_jrd(nested(128))), "recursion limit exceeded");
}

}  // namespace
}  // namespace velpra::payloads
