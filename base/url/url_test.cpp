/*
 * Checks URL parsing, host replacement, reference joining and reason texts, partly against JSON
 * case files and partly against small tables written here. The file-driven tests load a list and
 * send each object through the parser, comparing components with the expected ones; strings in the
 * lists are passed over. Parse cases go further: the normalised text is parsed again, and both
 * texts are offered to the internal shortcut, whose result must match the full parse. The
 * remaining tests pin single rules, such as absent against empty parts, the error kind for a bad
 * input, and the refusal of huge input.
 */
#include "base/testing/testdata_dir.h"
#include "base/url/url.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>

#include "base/url/form_urlencoded.h"
#include "base/url/internal.h"

namespace velpra::url {
namespace {

using nlohmann::json;

// Every part of the address, for comparing two parses of one text.
std::string parts(const Url& url) {
  // The two marks at the end matter because search() and hash() are empty both for a missing part
  // and for a lone "?" or "#"; only the optionals tell these apart. The host kind goes in as a
  // number, so two hosts with equal text but different kinds still compare unequal.
  return fmt::format("{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}", url.href(), url.protocol(),
                     url.username(), url.password(), url.host(), url.hostname(), url.port(),
                     url.pathname(), url.search(), url.hash(), static_cast<int>(url.host_kind()),
                     url.query() ? "q" : "-", url.fragment() ? "f" : "-");
}

// When the parse's shortcut takes a text, it must read it exactly as the full parse does (a
// parse against a base never takes the shortcut; an absolute text ignores the base). Gives
// whether the shortcut took it.
bool shortcut_agrees(std::string_view text) {
  const auto quick = internal::canonical_web_url(text);
  // A refusal is no failure here. The caller decides whether the shortcut should have taken the
  // text.
  if (!quick) return false;
  static const Url base = *parse("https://base.example/");
  const auto full = parse(text, &base);
  EXPECT_TRUE(full.has_value()) << text;
  if (full) {
    EXPECT_EQ(parts(*quick), parts(*full)) << text;
  }
  return true;
}

json load(const std::string& name) {
  // If the file cannot be opened, the stream yields nothing and json::parse throws, so the test
  // fails instead of running over an empty list.
  std::ifstream in(VELPRA_TESTDATA_DIR + "/url/" + name);
  return json::parse(in);
}

// Runs web-platform-tests parse cases: each object has an input, a base or null, and either
// "failure" or the expected href and components. Strings in the list are comments.
void run_parse_cases(const json& cases) {
  int checked = 0;
  for (const json& t : cases) {
    if (!t.is_object()) continue;
    const std::string input = t["input"];
    // A case without "base" has none.
    const json base_text = t.value("base", json());
    SCOPED_TRACE("input: " + input +
                 (base_text.is_null() ? "" : " base: " + base_text.get<std::string>()));
    ++checked;
    // Declared outside the block below because parse is given a pointer to it, so it must live
    // until that call.
    std::optional<Url> base;
    if (!base_text.is_null()) {
      auto parsed_base = parse(base_text.get<std::string>());
      // A base that does not parse makes the whole case fail.
      if (!parsed_base) {
        EXPECT_TRUE(t.value("failure", false));
        // There is nothing to resolve the input against, so the checks below are skipped for this
        // case.
        continue;
      }
      base = *parsed_base;
    }
    const auto url = parse(input, base ? &*base : nullptr);
    if (t.value("failure", false)) {
      // The message after << is evaluated only when the expectation fails, which is when a URL
      // exists, so url->href() never reads an empty result.
      EXPECT_FALSE(url.has_value()) << "parsed as " << url->href();
      continue;
    }
    // ASSERT leaves the whole function, so one input that wrongly fails to parse also ends the
    // cases after it. The EXPECT checks below let the run go on.
    ASSERT_TRUE(url.has_value()) << display(url.error());
    EXPECT_EQ(url->href(), t["href"].get<std::string>());
    EXPECT_EQ(url->protocol(), t["protocol"].get<std::string>());
    EXPECT_EQ(url->username(), t["username"].get<std::string>());
    EXPECT_EQ(url->password(), t["password"].get<std::string>());
    EXPECT_EQ(url->host(), t["host"].get<std::string>());
    EXPECT_EQ(url->hostname(), t["hostname"].get<std::string>());
    EXPECT_EQ(url->port(), t["port"].get<std::string>());
    EXPECT_EQ(url->pathname(), t["pathname"].get<std::string>());
    EXPECT_EQ(url->search(), t["search"].get<std::string>());
    EXPECT_EQ(url->hash(), t["hash"].get<std::string>());
    if (t.contains("origin")) {
      // A few extra cases write the opaque origin as JSON null.
      EXPECT_EQ(url->origin(), t["origin"].is_null() ? "null" : t["origin"].get<std::string>());
    }
    if (t.contains("searchParams")) {
      // The query is split into pairs and written out again, so this checks the form encoding and
      // not the raw query text. An absent query counts as an empty one.
      const auto pairs = form_urlencoded::parse(url->query().value_or(""));
      EXPECT_EQ(form_urlencoded::serialize(pairs), t["searchParams"].get<std::string>());
    }
    // The normalised text reads back as the same URL.
    const auto again = parse(url->href());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->href(), url->href());
    // The return value is dropped: whether the shortcut takes these texts is not judged here, only
    // that it agrees with the full parse when it does.
    shortcut_agrees(input);
    shortcut_agrees(url->href());
  }
  // Without this, a list holding no objects would pass with nothing tested.
  EXPECT_GT(checked, 0);
}

TEST(Url, PassesWebPlatformParseCases) { run_parse_cases(load("urltestdata.json")); }

TEST(Url, PassesExtraParseCases) { run_parse_cases(load("extra_urltestdata.json")); }

// Hosts through the parser as "https://" + input + "/x", and through domain_to_ascii alone.
TEST(Url, PassesWebPlatformToAsciiCases) {
  for (const json& t : load("toascii.json")) {
    if (!t.is_object()) continue;
    const std::string input = t["input"];
    SCOPED_TRACE("input: " + input);
    const auto url = parse("https://" + input + "/x");
    const auto ascii = domain_to_ascii(input);
    // A null output means the host must be refused on both routes.
    if (t["output"].is_null()) {
      EXPECT_FALSE(url.has_value()) << url->href();
      EXPECT_FALSE(ascii.has_value()) << *ascii;
    } else {
      const std::string output = t["output"];
      // On an unexpected failure the reason text stands in for the host name, so the mismatch
      // prints why parsing failed and an empty result is never read.
      EXPECT_EQ(url ? url->hostname() : display(url.error()), output);
      EXPECT_EQ(url ? url->pathname() : "", "/x");
      EXPECT_EQ(ascii ? *ascii : display(ascii.error()), output);
    }
  }
}

// Query and fragment of one code point each. Only UTF-8 is in scope: URLs are always UTF-8
// here, so the outputs for legacy page encodings (big5, euc-kr, shift_jis …) are skipped.
TEST(Url, PassesWebPlatformPercentEncodingCasesForUtf8) {
  int checked = 0;
  for (const json& t : load("percent-encoding.json")) {
    if (!t.is_object() || !t["output"].contains("utf-8")) continue;
    const std::string input = t["input"];
    const std::string output = t["output"]["utf-8"];
    // The same input goes into both parts, and the file's one UTF-8 output must hold for each.
    const auto url = parse("https://doesnotmatter.invalid/?" + input + "#" + input);
    ASSERT_TRUE(url.has_value()) << input;
    EXPECT_EQ(url->search(), "?" + output) << input;
    EXPECT_EQ(url->hash(), "#" + output) << input;
    ++checked;
  }
  // Pins the number of cases with a UTF-8 output, so a changed data file or a filter that skips
  // too much shows up here.
  EXPECT_EQ(checked, 7);
}

TEST(Url, ShortcutTakesOnlyAddressesTheParserWritesAsThey) {
  // Taken texts are already in normal form. ":443" under https is refused because the parser drops
  // a default port, while ":0" stays and is taken. An apostrophe may stand in the path but not in
  // the query, where a web address has it percent-encoded. "%2f" passes, but "%2e" counts as a dot
  // segment. A refusal does not prove that the text would change: brackets in a path are left
  // alone by the URL standard, yet "[x]" is declined.
  const struct {
    const char* text;
    bool taken;
  } cases[] = {
      {"https://a.com/", true},
      {"http://uploads.example.org:8080/covers/1.jpg?v=2&x=%zz#p'3", true},
      {"https://a.com:0/", true},
      {"https://a.com/'", true},
      {"https://a.com/?", true},
      {"https://a.com/#", true},
      {"https://a.com/a/.b/c..d/%2fx", true},
      {"https://a.com", false},
      {"https://a.com:443/", false},
      {"http://a.com:80/", false},
      {"https://a.com:65536/", false},
      {"https://a.com:08/", false},
      {"https://A.com/", false},
      {"https://a.com./", false},
      {"https://a..com/", false},
      {"https://1.2.3.4/", false},
      {"https://a.0x1/", false},
      {"https://a.b1/", true},
      {"https://a.1b/", false},
      {"https://xn--nxasmq6b.com/", false},
      {"https://a.com/./x", false},
      {"https://a.com/x/..", false},
      {"https://a.com/%2e/x", false},
      {"https://a.com/%2E%2e/", false},
      {"https://a.com/a b", false},
      {"https://a.com/[x]", false},
      {"https://a.com/?'", false},
      {"https://a.com/##", false},
      {"https://u@a.com/", false},
      {"HTTPS://a.com/", false},
      {"https://a.com/\\x", false},
      {" https://a.com/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(shortcut_agrees(c.text), c.taken);
    const auto parsed = parse(c.text);
    if (c.taken) {
      EXPECT_EQ(parsed->href(), c.text);
    }
  }
}

TEST(Url, EachFailureHasItsReasonText) {
  // Kept in a variable because the last case below points at it as its base. Its path is opaque,
  // so a relative reference has nothing to resolve against.
  const auto mailto = parse("mailto:someone@example.com");
  ASSERT_TRUE(mailto.has_value());
  // Several inputs sit just past a limit: port 65536 is one above the largest, 0x100000000 is one
  // above the largest 32-bit address, and "09" fails because a leading zero means octal. "a%25b"
  // is decoded first and then fails on the bare percent sign.
  struct Case {
    const char* input;
    const Url* base;
    UrlError error;
    const char* text;
  } cases[] = {
      {"http://", nullptr, UrlError::EmptyHost, "empty host"},
      {"https://user:pass@/path", nullptr, UrlError::EmptyHost, "empty host"},
      {"http://\xC2\xAD/", nullptr, UrlError::EmptyHost, "empty host"},
      {"https://\xEF\xBF\xBD.com/", nullptr, UrlError::InvalidDomainName,
       "invalid international domain name"},
      {"https://\xE2\x80\x8D.example/", nullptr, UrlError::InvalidDomainName,
       "invalid international domain name"},
      {"http://example.com:65536/", nullptr, UrlError::InvalidPort, "invalid port number"},
      {"http://example.com:80a/", nullptr, UrlError::InvalidPort, "invalid port number"},
      {"http://1.2.3.256/", nullptr, UrlError::InvalidIpv4Address, "invalid IPv4 address"},
      {"http://0x100000000/", nullptr, UrlError::InvalidIpv4Address, "invalid IPv4 address"},
      {"http://1.2.3.09/", nullptr, UrlError::InvalidIpv4Address, "invalid IPv4 address"},
      {"http://[::1/", nullptr, UrlError::InvalidIpv6Address, "invalid IPv6 address"},
      {"http://[1:2:3:4:5:6:7:8:9]/", nullptr, UrlError::InvalidIpv6Address,
       "invalid IPv6 address"},
      {"http://exa mple.com/", nullptr, UrlError::InvalidDomainCharacter,
       "invalid domain character"},
      {"http://a%25b/", nullptr, UrlError::InvalidDomainCharacter, "invalid domain character"},
      {"sc://a<b/", nullptr, UrlError::InvalidDomainCharacter, "invalid domain character"},
      {"/chapter/1", nullptr, UrlError::RelativeUrlWithoutBase, "relative URL without a base"},
      {"api.mangadex.org/manga", nullptr, UrlError::RelativeUrlWithoutBase,
       "relative URL without a base"},
      {"other", &*mailto, UrlError::RelativeUrlWithCannotBeABaseBase,
       "relative URL with a cannot-be-a-base base"},
  };
  for (const auto& c : cases) {
    const auto url = parse(c.input, c.base);
    ASSERT_FALSE(url.has_value()) << c.input;
    EXPECT_EQ(url.error(), c.error) << c.input;
    EXPECT_EQ(display(url.error()), c.text) << c.input;
  }
}

TEST(Url, SettingAHostOnAnOpaquePathFails) {
  const auto url = parse("mailto:someone@example.com");
  ASSERT_TRUE(url.has_value());
  const auto changed = with_host(*url, "example.org");
  ASSERT_FALSE(changed.has_value());
  EXPECT_EQ(changed.error(), UrlError::SetHostOnCannotBeABaseUrl);
  EXPECT_EQ(display(changed.error()),
            "a cannot-be-a-base URL doesn\xE2\x80\x99t have a host to set");
}

// More than 4 GiB of input, mapped but never touched: refused before it is read.
TEST(Url, InputOver4GiBIsRefused) {
  // The cast comes before the addition, so the sum is 4,294,967,296, the first length that does
  // not fit in 32 bits. Added as 32-bit values it would wrap to 0.
  const std::size_t size = std::size_t{std::numeric_limits<std::uint32_t>::max()} + 1;
  // MAP_NORESERVE asks for address space without setting swap aside, so the test needs no 4 GiB of
  // memory as long as the pages stay unread.
  void* memory = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (memory == MAP_FAILED) GTEST_SKIP() << "no room for 4 GiB of address space here";
  const auto url = parse(std::string_view(static_cast<const char*>(memory), size));
  // Unmapped before the assertions, since a failing ASSERT returns at once and would leave the
  // mapping in place.
  munmap(memory, size);
  ASSERT_FALSE(url.has_value());
  EXPECT_EQ(url.error(), UrlError::Overflow);
  EXPECT_EQ(display(url.error()), "URLs more than 4 GB are not supported");
}

TEST(Url, WithHostReplacesTheHostAndKeepsThePort) {
  // "localhost" in a file URL becomes the empty host. In "sc:/.//p" the "/." only keeps a path
  // starting with "//" from reading as a host, so it disappears once a real host is set.
  struct Case {
    const char* url;
    const char* host;
    const char* href;
  } cases[] = {
      {"https://mangadex.org:8443/title/1?x#y", "uploads.MangaDex.org",
       "https://uploads.mangadex.org:8443/title/1?x#y"},
      {"https://a.example/", "[::1]", "https://[::1]/"},
      {"file://server/share", "localhost", "file:///share"},
      {"file://server/share", "", "file:///share"},
      {"sc:/.//p", "h", "sc://h//p"},
      {"sc://a/p", "", "sc:///p"},
  };
  for (const auto& c : cases) {
    const auto url = parse(c.url);
    ASSERT_TRUE(url.has_value()) << c.url;
    const auto changed = with_host(*url, c.host);
    ASSERT_TRUE(changed.has_value()) << c.url << " " << display(changed.error());
    EXPECT_EQ(changed->href(), c.href);
  }
  const auto http = parse("http://user@example.com/");
  // A web address must have a host. The new host may not carry a port either, so the colon in
  // "a:1" is a forbidden character. In the last check the scheme would allow an empty host, but
  // the user name rules it out.
  EXPECT_EQ(with_host(*http, "").error(), UrlError::EmptyHost);
  EXPECT_EQ(with_host(*http, "a:1").error(), UrlError::InvalidDomainCharacter);
  EXPECT_EQ(with_host(*parse("sc://u@a/"), "").error(), UrlError::EmptyHost);
}

TEST(Url, ComponentsTellAbsentFromEmpty) {
  const auto bare = parse("https://example.com/a");
  ASSERT_TRUE(bare.has_value());
  EXPECT_FALSE(bare->query().has_value());
  EXPECT_FALSE(bare->fragment().has_value());
  // Only a port written in the address counts here; the 443 below comes from the scheme.
  EXPECT_EQ(bare->port_number(), std::nullopt);
  EXPECT_EQ(bare->port_or_known_default(), 443);
  EXPECT_EQ(bare->host_kind(), HostKind::Domain);

  const auto marks = parse("http://example.com:8080/a?#");
  ASSERT_TRUE(marks.has_value());
  EXPECT_EQ(marks->query(), "");
  EXPECT_EQ(marks->fragment(), "");
  // search() and hash() leave out a lone mark, so the presence of the empty parts shows only in
  // query(), fragment() and href().
  EXPECT_EQ(marks->search(), "");
  EXPECT_EQ(marks->hash(), "");
  EXPECT_EQ(marks->port_number(), 8080);
  EXPECT_EQ(marks->href(), "http://example.com:8080/a?#");

  // None means that the address has no host part at all, while Empty means one that is present but
  // blank. A host under an unknown scheme such as "sc" is Opaque, not a Domain.
  struct Kind {
    const char* url;
    HostKind kind;
  } kinds[] = {
      {"mailto:x@y", HostKind::None},       {"file:///p", HostKind::Empty},
      {"http://10.0.0.1/", HostKind::Ipv4}, {"http://[::1]/", HostKind::Ipv6},
      {"sc://Host/", HostKind::Opaque},     {"sc:///p", HostKind::Empty},
  };
  for (const auto& k : kinds) EXPECT_EQ(parse(k.url)->host_kind(), k.kind) << k.url;
  EXPECT_TRUE(parse("mailto:x@y")->has_opaque_path());
  // A path that starts with a slash is not opaque, even when there is no host.
  EXPECT_FALSE(parse("sc:/x")->has_opaque_path());
}

TEST(Url, JoinResolvesReferencesAgainstTheBase) {
  const auto base = parse("https://api.mangadex.org/manga/abc/feed?limit=10");
  ASSERT_TRUE(base.has_value());
  // "../def" drops "feed" and then "abc", giving "/manga/def", and loses the base's query. A
  // reference with only a fragment, or an empty one, keeps that query.
  struct Case {
    const char* reference;
    const char* href;
  } cases[] = {
      {"../def", "https://api.mangadex.org/manga/def"},
      {"?offset=10", "https://api.mangadex.org/manga/abc/feed?offset=10"},
      {"#top", "https://api.mangadex.org/manga/abc/feed?limit=10#top"},
      {"//uploads.mangadex.org/covers/x.jpg", "https://uploads.mangadex.org/covers/x.jpg"},
      {"/at-home/server/1", "https://api.mangadex.org/at-home/server/1"},
      {"https://cubari.moe/read/gist/x/", "https://cubari.moe/read/gist/x/"},
      {"", "https://api.mangadex.org/manga/abc/feed?limit=10"},
  };
  for (const auto& c : cases) {
    const auto url = join(*base, c.reference);
    ASSERT_TRUE(url.has_value()) << c.reference;
    EXPECT_EQ(url->href(), c.href) << c.reference;
  }
}

TEST(Url, InvalidUtf8ReadsAsReplacementCharacter) {
  // Each replacement character is written as %EF%BF%BD. In the path, 0xFF is invalid and 0xC3
  // lacks its second byte, which gives two. In the query, E2 82 is the start of one valid sequence
  // cut short, which gives one. In the fragment, ED may not be followed by A0 because that would
  // encode a surrogate, so each of the three bytes is replaced by itself.
  const auto url = parse("https://example.com/a\xFF\xC3?\xE2\x82#\xED\xA0\x80");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->pathname(), "/a%EF%BF%BD%EF%BF%BD");
  EXPECT_EQ(url->search(), "?%EF%BF%BD");
  EXPECT_EQ(url->hash(), "#%EF%BF%BD%EF%BF%BD%EF%BF%BD");
}

}  // namespace
}  // namespace velpra::url
