// The backup reader on bytes made here (a small wire writer) and on fixtures that protoc encodes
// from text at test time.
#include "base/testing/sanitizer.h"
#include "base/testing/testdata_dir.h"
#include "src/imports/mihon/backup_reader.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <iterator>
#include <random>
#include <sstream>
#include <utility>

#include "src/imports/mihon/testing/wire_writer.h"
#include "src/proto/proto_reader.h"

namespace velpra::imports::mihon {
namespace {

using testing::Wire;
using testing::gzip_bytes;
using testing::gzip_repeated;
using Kind = BackupReadError::Kind;

std::expected<MihonBackup, BackupReadError> parse(std::string_view bytes,
                                                  const BackupLimits& limits = {}) {
  return parse_mihon_backup(std::as_bytes(std::span(bytes.data(), bytes.size())), limits);
}

// Both forms of every input must read alike.
std::expected<MihonBackup, BackupReadError> parse_both(const std::string& bytes) {
  auto plain = parse(bytes);
  auto zipped = parse(gzip_bytes(bytes));
  EXPECT_EQ(plain.has_value(), zipped.has_value());
  if (!plain && !zipped) {
    EXPECT_EQ(plain.error(), zipped.error());
  }
  return plain;
}

Kind failure(std::string_view bytes, const BackupLimits& limits = {}) {
  auto read = parse(bytes, limits);
  EXPECT_FALSE(read.has_value());
  return read ? Kind::Unreadable : read.error().kind;
}

// A backup of one series holding `series_fields`.
std::string one_series(const Wire& series_fields) {
  return Wire().message(1, series_fields).bytes();
}

// protoc encodes a fixture of tests/data/tachibk; none without protoc.
std::optional<std::string> encode_fixture(std::string_view name) {
  if (std::system("command -v protoc > /dev/null 2>&1") != 0) return std::nullopt;
  const std::string folder = VELPRA_TESTDATA_DIR + "/tachibk";
  const std::string out = ::testing::TempDir() + "mihon-" + std::string(name) + ".bin";
  const std::string command = "protoc --proto_path='" + folder + "' --encode=Backup '" + folder +
                              "/backup.proto' < '" + folder + "/" + std::string(name) +
                              ".txtpb' > '" + out + "'";
  if (std::system(command.c_str()) != 0) return std::nullopt;
  std::ifstream in(out, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

#define REQUIRE_FIXTURE(var, name)                                        \
  const auto var = encode_fixture(name);                                  \
  if (!var) GTEST_SKIP() << "protoc is not installed: fixture " << name;

TEST(MihonBackupReader, ReadsTheLibraryFixturePlainAndGzipped) {
  REQUIRE_FIXTURE(bytes, "case-library");
  const auto backup = parse_both(*bytes);
  ASSERT_TRUE(backup) << display(backup.error());
  ASSERT_EQ(backup->series.size(), 3u);
  const MihonSeries& first = backup->series[0];
  EXPECT_EQ(first.source, 2499283573021220255);
  EXPECT_EQ(first.url, "/manga/0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
  EXPECT_EQ(first.title, "First Series");
  EXPECT_EQ(first.authors, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(first.description, "Line one\nLinetwo");
  EXPECT_EQ(first.cover_url, "https://uploads.example.org/c.jpg");
  EXPECT_EQ(first.status, 2);
  EXPECT_EQ(first.date_added_ms, 1700000000000);
  EXPECT_TRUE(first.favorite);
  EXPECT_EQ(first.categories, (std::vector<std::int64_t>{3, 1}));
  ASSERT_EQ(first.chapters.size(), 3u);
  EXPECT_EQ(first.chapters[0].number, 1.0f);
  // A chapter written without a number has none, as one written with -1.
  EXPECT_EQ(first.chapters[1].number, -1.0f);
  EXPECT_EQ(first.chapters[2].number, -1.0f);
  EXPECT_TRUE(first.chapters[1].read);
  ASSERT_EQ(first.visits.size(), 1u);
  EXPECT_EQ(first.visits[0].chapter_url, "/chapter/1");
  EXPECT_EQ(first.visits[0].last_read_ms, 1700000500000);
  EXPECT_FALSE(backup->series[1].favorite);
  // The category named with blanks only is dropped; its order still counts in the series.
  ASSERT_EQ(backup->categories.size(), 1u);
  EXPECT_EQ(backup->categories[0].name, "Later");
  EXPECT_EQ(backup->categories[0].order, 3);
  EXPECT_EQ(backup->source_names.size(), 2u);
  EXPECT_EQ(backup->source_names.at(77), "Other");
}

TEST(MihonBackupReader, SourcesAloneAreABackupAndOtherFieldsAreNot) {
  REQUIRE_FIXTURE(sources, "case-sources-only");
  const auto backup = parse_both(*sources);
  ASSERT_TRUE(backup);
  EXPECT_TRUE(backup->series.empty());
  EXPECT_EQ(backup->source_names.at(1), "New");  // the later entry for an id wins
  REQUIRE_FIXTURE(empty, "case-empty");
  EXPECT_EQ(failure(*empty), Kind::NotABackup);
}

TEST(MihonBackupReader, FieldsAreCleanedAndBounded) {
  const std::string long_title(600, 'x');
  std::string description = "\r\tA\x01";
  for (int i = 0; i < 10'100; ++i) description += "b\r";
  const Wire series = Wire()
                          .text(3, long_title)
                          .text(6, description)
                          .varint(17, 1)
                          .packed(17, {2, 3})
                          .varint(17, 4)
                          .message(16, Wire().varint(9, 7).varint(4, 1))  // 9 as a varint
                          .message(16, Wire().fixed32(9, 0x41280000u))   // 10.5
                          .varint(100, 0);
  const auto backup = parse_both(one_series(series));
  ASSERT_TRUE(backup);
  const MihonSeries& s = backup->series[0];
  EXPECT_EQ(s.title, std::string(500, 'x'));
  EXPECT_EQ(s.description, "A" + std::string(9'999, 'b'));
  EXPECT_EQ(s.categories, (std::vector<std::int64_t>{1, 2, 3, 4}));
  ASSERT_EQ(s.chapters.size(), 2u);
  EXPECT_EQ(s.chapters[0].number, -1.0f);  // the varint 9 is skipped
  EXPECT_TRUE(s.chapters[0].read);
  EXPECT_EQ(s.chapters[1].number, 10.5f);
  EXPECT_FALSE(s.favorite);
}

TEST(MihonBackupReader, CleanTextCountsCodePointsBeforeTheTrim) {
  struct Case {
    std::string_view in;
    std::size_t max;
    std::string_view out;
  };
  const Case cases[] = {
      {"  a\tb  ", 100, "a b"},
      {"\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86", 2, "\xE3\x81\x82\xE3\x81\x84"},
      {"a\xFF" "b", 100, "a\xEF\xBF\xBD" "b"},
      {"\xC2\x85x\xC2\xA0", 100, "x"},  // U+0085 becomes a space, U+00A0 is white space
      {"     abc", 5, ""},
      {"\x7F\xC2\x9F", 100, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_backup_text(c.in, c.max), c.out) << c.in;
}

TEST(MihonBackupReader, MalformedInputIsNotABackup) {
  const std::string good = one_series(Wire().text(3, "T"));
  struct Case {
    std::string_view name;
    std::string bytes;
  };
  const Case cases[] = {
      {"wire type 3", Wire().raw("\x0B").bytes()},
      {"wire type 4", Wire().raw("\x0C").bytes()},
      {"wire type 6", good + Wire().raw("\x0E").bytes()},
      {"wire type 7", one_series(Wire().raw("\x1F"))},
      {"field 0 at the top", good + Wire().raw(std::string("\x00\x01", 2)).bytes()},
      {"field 0 in a series", one_series(Wire().raw(std::string("\x00\x01", 2)))},
      {"a tag of 2^35", good + Wire().raw(std::string("\x80\x80\x80\x80\x80\x01\x00", 7)).bytes()},
      {"an 11-byte varint", one_series(Wire().raw("\x08" + std::string(10, '\xFF') + "\x01"))},
      {"a length past its message", one_series(Wire().raw("\x1A\x05" "ab"))},
      {"a truncated fixed32", one_series(Wire().message(16, Wire().raw("\x4D\x01\x02")))},
      {"a truncated fixed64", good + Wire().raw("\x09\x01\x02\x03").bytes()},
      {"a packed varint that overruns", one_series(Wire().text(17, "\x01\x80"))},
      {"Hello", "Hello"},
      {"one byte", "\x08"},
      {"a visit with field 0", one_series(Wire().message(104, Wire().raw(std::string("\x00\x01", 2))))},
  };
  for (const auto& c : cases) {
    auto read = parse(c.bytes);
    ASSERT_FALSE(read) << c.name;
    EXPECT_EQ(display(read.error()), "this isn't a Mihon or Tachiyomi backup") << c.name;
  }
}

TEST(MihonBackupReader, SkippedFieldsAreNotReadInside) {
  // Field 100 at the top and field 18 in a series hold a field number 0 inside: never read.
  const std::string zero_inside("\x00\x01", 2);
  const std::string bytes = Wire()
                                .text(100, zero_inside)
                                .message(1, Wire().text(18, zero_inside).text(112, zero_inside).text(3, "T"))
                                .message(2, Wire().text(1, "C").text(100, zero_inside))
                                .bytes();
  const auto backup = parse_both(bytes);
  ASSERT_TRUE(backup);
  EXPECT_EQ(backup->series[0].title, "T");
  EXPECT_EQ(backup->categories[0].name, "C");
}

TEST(MihonBackupReader, GzipMembersAreReadInTurnAndDamageIsRefused) {
  const std::string message = one_series(Wire().text(3, "A")) + one_series(Wire().text(3, "B"));
  const std::string first = gzip_bytes(message.substr(0, 5));
  const std::string second = gzip_bytes(message.substr(5));
  const auto joined = parse(first + second);
  ASSERT_TRUE(joined);
  ASSERT_EQ(joined->series.size(), 2u);
  EXPECT_EQ(joined->series[1].title, "B");

  std::string flipped = gzip_bytes(message);
  flipped[flipped.size() - 6] ^= 0x01;  // the CRC in the trailer
  const std::string whole = gzip_bytes(message);
  struct Case {
    std::string_view name;
    std::string bytes;
  };
  const Case cases[] = {
      {"junk after a member", whole + "junk"},
      {"a zero byte after a member", whole + std::string(1, '\0')},
      {"a flipped trailer byte", flipped},
      {"a truncated member", whole.substr(0, whole.size() - 3)},
      {"a truncated second member", whole + second.substr(0, 12)},
      {"a bad header", "\x1F\x8B\x01\x00"},
  };
  for (const auto& c : cases) EXPECT_EQ(failure(c.bytes), Kind::NotABackup) << c.name;
}

TEST(MihonBackupReader, SizeBoundsAreExactAndNothingIsKeptPastThem) {
  const std::string message = one_series(Wire().text(3, "T"));
  BackupLimits small;
  small.file_bytes = message.size();
  EXPECT_TRUE(parse(message, small));
  small.file_bytes = message.size() - 1;
  EXPECT_EQ(failure(message, small), Kind::TooLarge);

  // Padding inflates to exactly the bound, then one byte more.
  const std::string padded = message + Wire().text(9000, std::string(1000, 'p')).bytes();
  BackupLimits inflated;
  inflated.inflated_bytes = padded.size();
  EXPECT_TRUE(parse(gzip_bytes(padded), inflated));
  inflated.inflated_bytes = padded.size() - 1;
  EXPECT_EQ(failure(gzip_bytes(padded), inflated), Kind::TooLarge);

  // A series malformed at the start of a stream that inflates past the bound is too large all
  // the same; within the bound it is no backup. The padding runs past the first decoded slice.
  const std::string malformed =
      one_series(Wire().raw("\x0B")) + Wire().text(9000, std::string(600'000, 'p')).bytes();
  inflated.inflated_bytes = malformed.size() - 1;
  EXPECT_EQ(failure(gzip_bytes(malformed), inflated), Kind::TooLarge);
  inflated.inflated_bytes = malformed.size();
  EXPECT_EQ(failure(gzip_bytes(malformed), inflated), Kind::NotABackup);
}

// `message` with the head of one unknown length-delimited field that pads it to `total` bytes
// (a tag of two bytes and a length of four); the caller adds the `pad` bytes of its value.
struct PaddedHead {
  std::string head;
  std::size_t pad = 0;
};
PaddedHead padded_head(const std::string& message, std::size_t total) {
  PaddedHead out{message + Wire().raw("\xC2\x3E").bytes(), total - message.size() - 2 - 4};
  for (std::size_t rest = out.pad, i = 0; i < 4; ++i) {
    out.head.push_back(static_cast<char>((rest & 0x7F) | (i < 3 ? 0x80 : 0)));
    rest >>= 7;
  }
  return out;
}

TEST(MihonBackupReader, AFileOfTheFullSizeReadsAndOneByteMoreIsRefused) {
  const std::string message = one_series(Wire().text(3, "T"));
  const std::size_t limit = BackupLimits{}.file_bytes;
  auto [bytes, pad] = padded_head(message, limit);
  bytes.append(pad, 'p');
  ASSERT_EQ(bytes.size(), limit);
  const std::string path = ::testing::TempDir() + "mihon-full.tachibk";
  {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
  }
  EXPECT_TRUE(read_mihon_backup(path));
  {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << 'p';
  }
  const auto refused = read_mihon_backup(path);
  ASSERT_FALSE(refused);
  EXPECT_EQ(display(refused.error()), "the file is larger than a backup can be");
  std::remove(path.c_str());

  const auto missing = read_mihon_backup(::testing::TempDir() + "no-such.tachibk");
  ASSERT_FALSE(missing);
  EXPECT_EQ(display(missing.error()),
            "the file couldn't be read: No such file or directory");
}

// A gzip file of `message` padded to inflate to `total` bytes, deflated a slice at a time so the
// plain bytes are never held whole.
std::string gzip_file_inflating_to(const std::string& message, std::size_t total,
                                   const std::string& name) {
  const auto [head, pad] = padded_head(message, total);
  testing::GzipStream gzip(1);
  gzip.feed(head, false);
  const std::string slice(1 << 20, 'p');
  for (std::size_t left = pad; left > 0;) {
    const std::size_t n = std::min(left, slice.size());
    left -= n;
    gzip.feed(std::string_view(slice).substr(0, n), left == 0);
  }
  const std::string out = gzip.take();
  const std::string path = ::testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << out;
  return path;
}

TEST(MihonBackupReader, AGzipOfTheFullInflatedSizeReadsAndOneByteMoreIsRefused) {
  const std::string message = one_series(Wire().text(3, "T"));
  const std::size_t limit = BackupLimits{}.inflated_bytes;
  const std::string at_limit = gzip_file_inflating_to(message, limit, "mihon-inflated.tachibk");
  const std::string past = gzip_file_inflating_to(message, limit + 1, "mihon-inflated-1.tachibk");
  const auto file_size = std::filesystem::file_size(at_limit);
  ASSERT_LT(file_size, BackupLimits{}.file_bytes);

  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  const auto read = read_mihon_backup(at_limit);
  ASSERT_TRUE(read) << display(read.error());
  EXPECT_EQ(read->series.size(), 1u);
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  const long allowed_kb = static_cast<long>((file_size + limit) / 1024) + 64 * 1024;
  // The bound is the reader's own: it holds where no sanitizer adds its shadow and quarantine.
  if (!kUnderAddressSanitizer) {
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, allowed_kb) << "kilobytes more at the peak";
  }

  const auto refused = read_mihon_backup(past);
  ASSERT_FALSE(refused);
  EXPECT_EQ(display(refused.error()), "the file is larger than a backup can be");
  std::remove(at_limit.c_str());
  std::remove(past.c_str());
}

TEST(MihonBackupReader, CountBoundsGiveTooLarge) {
  const Wire chapter = Wire().text(1, "c");
  const Wire visit = Wire().text(1, "c");
  struct Case {
    std::string_view name;
    BackupLimits limits;
    std::string at_limit;
    std::string past_limit;
  };
  auto repeat = [](const Wire& one, int n) {
    Wire w;
    for (int i = 0; i < n; ++i) w.raw(one.bytes());
    return w;
  };
  BackupLimits series_cap, per_series, all_entries, values, categories, kept;
  series_cap.series = 3;
  per_series.entries_per_series = 3;
  all_entries.entries = 4;
  values.categories_per_series = 3;
  categories.category_messages = 2;
  kept.kept_bytes = 2 * sizeof(MihonSeries) + 999;
  const std::string empty_series = Wire().message(1, Wire()).bytes();
  const std::string category = Wire().message(2, Wire().text(1, "c")).bytes();
  const Case cases[] = {
      {"series", series_cap, repeat(Wire().raw(empty_series), 3).bytes(),
       repeat(Wire().raw(empty_series), 4).bytes()},
      {"chapters of a series", per_series,
       one_series(repeat(Wire().message(16, chapter), 3)),
       one_series(repeat(Wire().message(16, chapter), 4))},
      {"visits of a series", per_series, one_series(repeat(Wire().message(104, visit), 3)),
       one_series(repeat(Wire().message(104, visit), 4))},
      {"entries of all series", all_entries,
       one_series(repeat(Wire().message(16, chapter), 2)) +
           one_series(repeat(Wire().message(104, visit), 2)),
       one_series(repeat(Wire().message(16, chapter), 3)) +
           one_series(repeat(Wire().message(104, visit), 2))},
      {"category values", values, one_series(Wire().packed(17, {1, 2, 3})),
       one_series(Wire().packed(17, {1, 2}).varint(17, 3).varint(17, 4))},
      {"category messages", categories, category + category, category + category + category},
      {"kept bytes", kept, one_series(Wire().text(3, std::string(500, 't'))),
       one_series(Wire().text(3, std::string(500, 't'))) +
           one_series(Wire().text(3, std::string(500, 't')))},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(parse(c.at_limit, c.limits)) << c.name;
    EXPECT_EQ(failure(c.past_limit, c.limits), Kind::TooLarge) << c.name;
  }
}

TEST(MihonBackupReader, AHugeCountOfEmptySeriesIsRefusedWithoutBuildingThem) {
  // About 300 KB of gzip that inflates to 128 million empty series.
  std::string block;
  for (int i = 0; i < 32768; ++i) block += std::string("\x0A\x00", 2);
  const std::string gz = gzip_repeated(block, 3900);
  ASSERT_LT(gz.size(), 400'000u);

  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  EXPECT_EQ(failure(gz), Kind::TooLarge);
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  // As above: the reader's bound, where no sanitizer runs.
  if (!kUnderAddressSanitizer) {
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kilobytes more at the peak";
  }
  // Refused where the bound is met, the rest of the stream not decoded: a reader that went on
  // counting would come to the cut end and call the file damaged.
  EXPECT_EQ(failure(std::string_view(gz).substr(0, gz.size() - 8)), Kind::TooLarge);
}

TEST(MihonBackupReader, ManyEmptySeriesAreRefusedAtTheProgramsBound) {
  // Two bytes on the wire each, but a record of hundreds once read.
  std::string bytes;
  for (int i = 0; i < 100'001; ++i) bytes += std::string("\x0A\x00", 2);
  EXPECT_EQ(failure(gzip_bytes(bytes)), Kind::TooLarge);
  bytes.resize(bytes.size() - 2);
  EXPECT_TRUE(parse(bytes));
}

// The top level of a message as the backup reader walks it.
struct TopLevel {
  bool accepted = false;
  std::vector<std::uint32_t> numbers;
  // Met a key where protoc's rules differ from ours on purpose: a group, field number 0, or a
  // key protoc reads as a 32-bit varint of at most five bytes (it drops the bits past 32 and
  // refuses a longer key; ours keeps every key below 2^35 whole).
  bool by_design = false;
};

// The key that starts at `at`, as far as it goes, and its length in bytes.
std::pair<std::uint64_t, std::size_t> key_at(std::string_view bytes, std::size_t at) {
  std::uint64_t key = 0;
  std::size_t length = 0;
  for (std::size_t i = at, shift = 0; i < bytes.size() && shift < 64; ++i, shift += 7) {
    key |= std::uint64_t{static_cast<std::uint8_t>(bytes[i]) & 0x7Fu} << shift;
    ++length;
    if ((static_cast<std::uint8_t>(bytes[i]) & 0x80u) == 0) break;
  }
  return {key, length};
}

bool beyond_protoc_key(std::uint64_t key, std::size_t length) {
  return length > 5 || key > 0xFFFF'FFFFu;
}

TopLevel walk_top_level(std::string_view bytes) {
  proto::ProtoReader reader(std::as_bytes(std::span(bytes.data(), bytes.size())));
  TopLevel out;
  for (;;) {
    const std::size_t at = reader.position();
    const auto next = reader.next_field();
    if (std::holds_alternative<proto::End>(next)) {
      out.accepted = true;
      return out;
    }
    const auto [key, length] = key_at(bytes, at);
    if (std::holds_alternative<proto::Malformed>(next)) {
      out.by_design = out.by_design || (key & 7) == 3 || (key & 7) == 4 || (key >> 3) == 0 ||
                      beyond_protoc_key(key, length);
      return out;
    }
    if (beyond_protoc_key(key, length)) out.by_design = true;
    out.numbers.push_back(std::get<proto::ProtoField>(next).number);
  }
}

// A random message: fields of every wire type but groups, length-delimited ones holding text,
// random bytes or a nested message.
std::string random_message(std::mt19937& rng, int depth) {
  static constexpr std::uint32_t kNumbers[] = {1, 2, 3, 16, 17, 100, 101, 104, 2047, 536870911};
  Wire w;
  const int fields = std::uniform_int_distribution(0, 6)(rng);
  for (int i = 0; i < fields; ++i) {
    const std::uint32_t number = kNumbers[std::uniform_int_distribution(0, 9)(rng)];
    switch (std::uniform_int_distribution(0, 4)(rng)) {
      case 0: w.varint(number, rng() * std::uint64_t{rng()}); break;
      case 1: w.fixed32(number, static_cast<std::uint32_t>(rng())); break;
      case 2: w.fixed64(number, rng() * std::uint64_t{rng()}); break;
      case 3: {
        std::string bytes(std::uniform_int_distribution(0, 12)(rng), '\0');
        for (char& c : bytes) c = static_cast<char>(rng());
        w.text(number, bytes);
        break;
      }
      default: w.message(number, Wire().raw(depth < 2 ? random_message(rng, depth + 1) : "")); break;
    }
  }
  return w.bytes();
}

// Changes a few bytes: flips, insertions, deletions, a cut or a repeated slice.
std::string mutate(std::string bytes, std::mt19937& rng) {
  const int changes = std::uniform_int_distribution(0, 3)(rng);
  for (int i = 0; i < changes && !bytes.empty(); ++i) {
    const std::size_t at = std::uniform_int_distribution<std::size_t>(0, bytes.size() - 1)(rng);
    switch (std::uniform_int_distribution(0, 4)(rng)) {
      case 0: bytes[at] = static_cast<char>(bytes[at] ^ (1 << (rng() % 8))); break;
      case 1: bytes.insert(at, 1, static_cast<char>(rng())); break;
      case 2: bytes.erase(at, 1); break;
      case 3: bytes.resize(at); break;
      default: bytes.insert(at, bytes.substr(at, rng() % 8)); break;
    }
  }
  return bytes;
}

// protoc --decode_raw on each input: the top-level field numbers of what it accepted (lines
// that start with a number), none for what it refused.
std::vector<std::optional<std::vector<std::uint32_t>>> decode_raw(
    const std::vector<std::string>& inputs) {
  const std::filesystem::path folder =
      std::filesystem::path(::testing::TempDir()) / ("decode-raw-" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    std::ofstream(folder / (std::to_string(i) + ".bin"), std::ios::binary) << inputs[i];
  }
  const std::string command =
      "cd '" + folder.string() +
      "' && ls | xargs -P 4 -n 100 sh -c 'for f; do protoc --decode_raw < \"$f\" > \"$f.out\" "
      "2>/dev/null; echo $? > \"$f.rc\"; done' sh";
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::vector<std::optional<std::vector<std::uint32_t>>> out;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const auto base = folder / (std::to_string(i) + ".bin");
    int rc = -1;
    std::ifstream(base.string() + ".rc") >> rc;
    if (rc != 0) {
      out.emplace_back();
      continue;
    }
    std::vector<std::uint32_t> numbers;
    std::ifstream text(base.string() + ".out");
    for (std::string line; std::getline(text, line);) {
      if (line.empty() || line[0] < '0' || line[0] > '9') continue;
      numbers.push_back(static_cast<std::uint32_t>(std::stoul(line)));
    }
    out.emplace_back(std::move(numbers));
  }
  std::filesystem::remove_all(folder);
  return out;
}

TEST(MihonBackupWire, TheTopLevelWalkAgreesWithProtoc) {
  if (std::system("command -v protoc > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "protoc is not installed: no differential check";
  }
  std::vector<std::string> seeds;
  for (const char* name : {"case-library", "case-sources-only"}) {
    if (auto bytes = encode_fixture(name)) seeds.push_back(*bytes);
  }
  ASSERT_EQ(seeds.size(), 2u);
  std::mt19937 rng(20261219);
  std::vector<std::string> inputs;
  while (inputs.size() < 2000) {
    const bool from_fixture = inputs.size() % 4 == 0;
    std::string seed = from_fixture ? seeds[inputs.size() / 4 % 2] : random_message(rng, 0);
    inputs.push_back(inputs.size() % 10 == 1 ? seed : mutate(std::move(seed), rng));
  }
  const auto theirs = decode_raw(inputs);
  int compared = 0, accepted = 0, refused = 0;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const TopLevel ours = walk_top_level(inputs[i]);
    if (ours.by_design) continue;
    ++compared;
    if (theirs[i]) {
      ++accepted;
      EXPECT_TRUE(ours.accepted) << "input " << i << " accepted by protoc only";
      if (ours.accepted) { EXPECT_EQ(ours.numbers, *theirs[i]) << "input " << i; }
    } else {
      ++refused;
      EXPECT_FALSE(ours.accepted) << "input " << i << " refused by protoc only";
    }
  }
  // Both answers must be common for the check to mean anything.
  EXPECT_GT(compared, 1500);
  EXPECT_GT(accepted, 300);
  EXPECT_GT(refused, 300);
}

}  // namespace
}  // namespace velpra::imports::mihon
