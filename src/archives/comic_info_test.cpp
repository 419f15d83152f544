/*
 * Checks the ComicInfo parser on documents held in memory, then the archive and folder readers on
 * files in a temporary folder. The parser tests cover field cleaning, element lookup, the format
 * and summary rules and the documents that must be refused. The reader tests add which file is
 * chosen and the exact size limit. Several expectations sit one step to either side of a limit, so
 * a change to a constant or a comparison shows up here.
 */
#include "src/archives/comic_info.h"

#include <gtest/gtest.h>

#include <fstream>

#include "src/testing/archives/zip_writer.h"
#include "src/testing/storage/test_database.h"

namespace velpra::archives {
namespace {

// The body goes in unescaped, so a case can pass markup, entities or invalid bytes.
std::string doc(std::string_view body) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ComicInfo>" + std::string(body) +
         "</ComicInfo>";
}

TEST(ComicInfo, ReadsAndCleansEveryField) {
  // Covers list handling as well: the blank pieces of "Action,,  ;Drama" vanish, and the Carol
  // under Artist is dropped because Penciller already gave her. The number keeps its leading zero
  // because it stays text.
  const auto meta = parse_comic_info(
      doc("<Series>  My \n  Series </Series><Title>T</Title><Number> 012 </Number>"
          "<Volume>2</Volume><LanguageISO>en</LanguageISO><Writer>Alice; Bob, alice</Writer>"
          "<Penciller>Carol</Penciller><Artist>Dan, Carol</Artist><Genre>Action,,  ;Drama</Genre>"
          "<Manga> YesAndRightToLeft </Manga><Summary>Tom &amp; Jerry</Summary>"));
  ASSERT_TRUE(meta);
  EXPECT_EQ(meta->series, "My Series");
  EXPECT_EQ(meta->title, "T");
  EXPECT_EQ(meta->number, "012");
  EXPECT_EQ(meta->volume, "2");
  EXPECT_EQ(meta->language, "en");
  EXPECT_EQ(meta->authors, (std::vector<std::string>{"Alice", "Bob"}));
  EXPECT_EQ(meta->artists, (std::vector<std::string>{"Carol", "Dan"}));
  EXPECT_EQ(meta->genres, (std::vector<std::string>{"Action", "Drama"}));
  EXPECT_EQ(meta->format, ComicFormat::Manga);
  EXPECT_EQ(meta->summary, "Tom & Jerry");
}

TEST(ComicInfo, ElementLookupIsCaseInsensitiveFirstInDocumentOrder) {
  // A case without a value still expects a parsed document: a missing field is no reason to refuse
  // the rest.
  struct Case {
    std::string body;
    std::optional<std::string> series;
  } cases[] = {
      {"<series>a</series><Series>b</Series>", "a"},
      {"<Extra><SERIES>nested</SERIES></Extra><Series>later</Series>", "nested"},
      {"<x:Series xmlns:x=\"urn:x\">prefixed</x:Series>", "prefixed"},
      {"<Series><b>child</b>text</Series>", std::nullopt},
      {"<Series><!-- c -->text</Series>", std::nullopt},
      {"<Series/><Series>second</Series>", std::nullopt},
      {"<Series>   </Series>", std::nullopt},
      {"<Series><![CDATA[cdata <b>]]></Series>", "cdata <b>"},
      {"<Series>&#233;t&#xE9; &lt;3</Series>", "été <3"},
      {"<Series>" + std::string(400, 'x') + "</Series>", std::string(300, 'x')},
  };
  for (const Case& c : cases) {
    const auto meta = parse_comic_info(doc(c.body));
    ASSERT_TRUE(meta) << c.body;
    EXPECT_EQ(meta->series, c.series) << c.body;
  }
}

TEST(ComicInfo, FormatAndSummaryRules) {
  // The empty value leaves an element without a text child, so the lookup itself finds nothing;
  // "Yes" and "unknown" are found but not recognised.
  struct FormatCase {
    std::string_view value;
    std::optional<ComicFormat> format;
  } formats[] = {{"YesAndRightToLeft", ComicFormat::Manga},
                 {"Yes", std::nullopt},
                 {"No", ComicFormat::Comic},
                 {"unknown", std::nullopt},
                 {"", std::nullopt}};
  for (const FormatCase& c : formats) {
    EXPECT_EQ(parse_comic_info(doc("<Manga>" + std::string(c.value) + "</Manga>"))->format,
              c.format)
        << c.value;
  }
  // Four line feeds come out as three, since folding replaces one group of three by two and keeps
  // the fourth. "Love <3 forever" goes through tag stripping, because it holds a '<', and must
  // survive it.
  struct SummaryCase {
    std::string_view body;
    std::optional<std::string> summary;
  } summaries[] = {
      {"&lt;p&gt;Hello&lt;/p&gt;", "Hello"},
      {"a\n\n\n\nb", "a\n\n\nb"},
      {"a\r\n  b  \r\n\r\n\r\nc", "a\nb\n\nc"},
      {"Love &lt;3 forever", "Love <3 forever"},
      {" \n \n ", std::nullopt},
  };
  for (const SummaryCase& c : summaries) {
    EXPECT_EQ(parse_comic_info(doc("<Summary>" + std::string(c.body) + "</Summary>"))->summary,
              c.summary)
        << c.body;
  }

  // Each line is cut as one text is, at 300 characters; the summary as a whole at 5,000.
  std::string two_lines(400, 'x');
  // 801 characters in all, far below the summary's own limit, so only the cut per line can shorten
  // this text.
  two_lines += '\n';
  two_lines.append(400, 'x');
  std::string cut(300, 'x');
  cut += '\n';
  cut.append(300, 'x');
  EXPECT_EQ(parse_comic_info(doc("<Summary>" + two_lines + "</Summary>"))->summary, cut);
  std::string lines;
  // Each line is 299 characters, under the limit per line, and its line feed makes 300, so the
  // text has 6000. The cut at 5000 falls after 16 full lines and 200 characters of the next, where
  // there is no white space to trim.
  for (int i = 0; i < 20; ++i) {
    lines.append(299, 'y');
    lines += '\n';
  }
  const auto capped = parse_comic_info(doc("<Summary>" + lines + "</Summary>"))->summary;
  ASSERT_TRUE(capped);
  EXPECT_EQ(*capped, lines.substr(0, 5000));
}

TEST(ComicInfo, RefusesWhatIsNotASafeComicInfoDocument) {
  // Ten thousand empty elements and the root make 10001 nodes, one over the limit.
  const std::string many_nodes = [] {
    std::string s = "<ComicInfo>";
    for (int i = 0; i < 10000; ++i) s += "<a/>";
    return s + "</ComicInfo>";
  }();
  // The opening tag is 11 characters, so starting at 15 also skips the first 4-character element;
  // 9999 remain, and the root brings the count to exactly 10000, which is still accepted.
  const std::string fewer_nodes = "<ComicInfo>" + many_nodes.substr(15, 4 * 9999) + "</ComicInfo>";
  EXPECT_TRUE(parse_comic_info(fewer_nodes)) << "10000 nodes with the root";
  EXPECT_FALSE(parse_comic_info(many_nodes)) << "10001 nodes with the root";

  // The entities are tiny, 100 characters when expanded, so no size limit is involved: the
  // declaration alone has to cause the refusal.
  const std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE ComicInfo [<!ENTITY a \"aaaaaaaaaa\">"
      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><ComicInfo><Series>&b;</Series></ComicInfo>";
  EXPECT_FALSE(parse_comic_info(laughs));
  EXPECT_FALSE(
      parse_comic_info("<!DOCTYPE ComicInfo SYSTEM \"http://example.com/x.dtd\"><ComicInfo/>"));
  // Here &nbsp; is an HTML name that XML doesn't predefine, and nothing declares it.
  EXPECT_FALSE(parse_comic_info(doc("<Series>&nbsp;</Series>")));
  EXPECT_FALSE(parse_comic_info("<Other><Series>x</Series></Other>"));
  EXPECT_FALSE(parse_comic_info(doc("<Series>\xff</Series>")));
  EXPECT_FALSE(parse_comic_info("<ComicInfo><Series>x</ComicInfo>"));

  // The length is given because the text holds zero bytes, at which a plain C string would end: 2
  // bytes of byte-order mark and 12 characters of 2 bytes each.
  const std::string utf16("\xFF\xFE<\0C\0o\0m\0i\0c\0I\0n\0f\0o\0/\0>\0", 26);
  EXPECT_FALSE(parse_comic_info(utf16));
  // Without the mark the bytes are ASCII letters alternating with zero bytes, which XML doesn't
  // allow as characters.
  EXPECT_FALSE(parse_comic_info(utf16.substr(2)));
  const auto bom = parse_comic_info("\xEF\xBB\xBF" + doc("<Series>s</Series>"));
  ASSERT_TRUE(bom);
  EXPECT_EQ(bom->series, "s");
}

// A document of exactly `size` bytes, padded with a comment.
std::string sized_doc(std::size_t size) {
  // The fixed parts take 35 and 15 bytes, so size must be at least 50; a smaller one would wrap
  // the unsigned subtraction below. The padding is one comment node, which keeps the document far
  // from the node limit.
  const std::string head = "<ComicInfo><Series>big</Series><!--";
  const std::string tail = "--></ComicInfo>";
  return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

TEST(ComicInfo, ReadsFromArchiveRootOnlyAndUpToOneMebibyte) {
  storage::testing::TempFolder dir;
  const auto zip = dir.path() / "a.cbz";
  const std::string small = doc("<Series>root</Series>");

  testing::write_zip(zip, {{.name = "sub/ComicInfo.xml", .bytes = small}});
  EXPECT_FALSE(read_archive_comic_info(zip));

  // The entries before the expected one must be passed over, one for its path and one for being a
  // folder. The name with a leading backslash then counts as lying at the root and wins over the
  // later, exactly spelled entry.
  testing::write_zip(zip, {{.name = "sub/ComicInfo.xml", .bytes = doc("<Series>sub</Series>")},
                           {.name = "comicinfo.xml/", .folder = true},
                           {.name = "\\COMICINFO.XML", .bytes = small},
                           {.name = "ComicInfo.xml", .bytes = doc("<Series>second</Series>")}});
  EXPECT_EQ(read_archive_comic_info(zip)->series, "root");

  // 1,048,576 bytes is the largest size accepted; one more reaches kComicInfoByteLimit.
  testing::write_zip(zip, {{.name = "ComicInfo.xml", .bytes = sized_doc(1'048'576)}});
  EXPECT_EQ(read_archive_comic_info(zip)->series, "big");
  testing::write_zip(zip, {{.name = "ComicInfo.xml", .bytes = sized_doc(1'048'577)}});
  EXPECT_FALSE(read_archive_comic_info(zip));
  // A false small declared size does not let more than the limit through.
  testing::patch_declared_size(zip, "ComicInfo.xml", 100);
  // With 100 declared, the check on the listed size lets the entry through, so the refusal has to
  // come from a later step.
  EXPECT_FALSE(read_archive_comic_info(zip));

  EXPECT_FALSE(read_archive_comic_info(dir.path() / "missing.cbz"));
}

TEST(ComicInfo, ReadsFromFolderUpToOneMebibyte) {
  storage::testing::TempFolder dir;
  EXPECT_FALSE(read_folder_comic_info(dir.path()));
  // The stream is a temporary that closes at the end of the statement, so the whole file is
  // written before it is read back.
  std::ofstream(dir.path() / "COMICINFO.xml", std::ios::binary) << sized_doc(1'048'576);
  EXPECT_EQ(read_folder_comic_info(dir.path())->series, "big");
  // Writes over the same file, so the folder still holds a single candidate and the one extra byte
  // decides.
  std::ofstream(dir.path() / "COMICINFO.xml", std::ios::binary | std::ios::trunc)
      << sized_doc(1'048'577);
  EXPECT_FALSE(read_folder_comic_info(dir.path()));
  EXPECT_FALSE(read_folder_comic_info(dir.path() / "missing"));
}

}  // namespace
}  // namespace velpra::archives
