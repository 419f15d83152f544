/*
 * Runs strip_external_references over a table of small documents, each paired with the exact text
 * expected back. Comparing whole strings checks the white space too: the blanks before a removed
 * attribute go with it, so the row with two spaces before `href` and one before `y` ends with a
 * single space there. References that stay must come back unchanged, upper-case scheme and leading
 * blank included.
 */
#include "framework/asset/svg_document.h"

#include <gtest/gtest.h>

namespace fw {
namespace {

TEST(SvgDocument, OnlyReferencesInsideTheDocumentStay) {
  const std::pair<const char*, const char*> cases[] = {
      {R"(<image href="/etc/secret.png" width="4"/>)", R"(<image width="4"/>)"},
      {R"(<image xlink:href='file:///home/a.png'/>)", R"(<image/>)"},
      {R"(<image x="1"  href = "https://a.example/p.png" y="2"/>)", R"(<image x="1" y="2"/>)"},
      {"<image\nhref=\"a.png\"/>", "<image/>"},
      {R"(<use href="#shape"/>)", R"(<use href="#shape"/>)"},
      {R"(<image href="data:image/png;base64,AAAA"/>)",
       R"(<image href="data:image/png;base64,AAAA"/>)"},
      {R"(<image href=" DATA:image/png;base64,AAAA"/>)",
       R"(<image href=" DATA:image/png;base64,AAAA"/>)"},
      {R"(<a hreflang="en" href="x">t</a>)", R"(<a hreflang="en">t</a>)"},
      {R"(<path d="M0 0"/>)", R"(<path d="M0 0"/>)"},
      // What stands on both sides of a removed reference never joins into a new one.
      {R"(<image xlink: href="https://a.example/p.png"href="file:///etc/passwd"/>)",
       R"(<image xlink: />)"},
      {R"(<image xlink:href= href="https://a.example/p.png" "file:///etc/passwd"/>)",
       R"(<image/>)"},
      {R"(<image xlink:hr href="https://a.example/p.png"ef="file:///etc/passwd"/>)",
       R"(<image xlink:hr ef="file:///etc/passwd"/>)"},
      {R"(<use href="https://a.example/"x="1"/>)", R"(<use x="1"/>)"},
  };
  // Streaming the input names the failing row, and EXPECT_EQ lets the rows after it still run.
  for (auto [in, out] : cases) EXPECT_EQ(strip_external_references(in), out) << in;
}

}  // namespace
}  // namespace fw
