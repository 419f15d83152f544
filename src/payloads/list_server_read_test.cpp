/*
 * Feeds literal JSON bodies to the list server readers and compares either the fields read or the
 * text of outcome, which is "ok" or the error without its position. Tables of cases pin the exact
 * wording of errors, for records given as objects and as arrays. Where the position matters,
 * error().message is compared instead. The last tests carry parsed details through
 * decide_creation_body into the writers and compare whole bodies, so member order is fixed as
 * well.
 */
#include <gtest/gtest.h>

#include "src/payloads/list_server.h"
#include "src/payloads/testing/read_result.h"

namespace velpra::payloads {
namespace {

using testing::outcome;

// The item is spliced in as it stands, so it must itself be JSON text, with quotes around a
// string.
std::string item_answer(std::string_view item) { return "{\"data\":" + std::string(item) + "}"; }

// The bodies carry members the records do not have, such as "created_at", "links" and "score", to
// show that they are ignored at every level.
TEST(ListServerRead, ReadsPagesOfListsAndItems) {
  const auto lists = parse_lists_page(R"({
    "data": [
      {"id": 3, "name": "Manga", "allowed_providers": ["jikan", "anilist"],
       "allowed_media_types": ["manga"], "created_at": "2025-01-01T00:00:00Z", "items_count": 12},
      {"id": 4, "name": "Films", "allowed_providers": ["tmdb"]}
    ],
    "meta": {"current_page": 1, "last_page": 1, "per_page": 100, "total": 2},
    "links": {"next": null}
  })");
  ASSERT_TRUE(lists) << lists.error().message;
  // An assertion rather than an expectation, because the lines below index into the vector and
  // must not run when it is shorter.
  ASSERT_EQ(lists->data.size(), 2u);
  EXPECT_EQ(lists->data[0].id, 3u);
  EXPECT_EQ(lists->data[0].allowed_media_types, (std::vector<std::string>{"manga"}));
  // The second list leaves out "allowed_media_types", which gives an empty vector instead of an
  // error.
  EXPECT_TRUE(lists->data[1].allowed_media_types.empty());
  EXPECT_EQ(lists->meta.last_page, 1u);

  const auto items = parse_items_page(R"({
    "data": [
      {"id": 90, "external_id": "98765", "status": "in_progress", "progress": 7,
       "progress_total": 24, "started_at": "2025-05-01", "finished_at": null, "score": 8,
       "media": {"media_status": "publishing", "title": "Lanterns Over Kestrel Bay"}},
      {"id": 91, "external_id": "1", "status": "backlog", "status": "paused"}
    ],
    "meta": {"current_page": 2, "last_page": 3}
  })");
  ASSERT_TRUE(items) << items.error().message;
  ASSERT_EQ(items->data.size(), 2u);
  const ListItem& first = items->data[0];
  EXPECT_EQ(first.progress_total, 24u);
  EXPECT_EQ(first.started_at, "2025-05-01");
  EXPECT_EQ(first.finished_at, std::nullopt);
  EXPECT_EQ(first.media.media_status, "publishing");
  // This item gives "status" twice and leaves out progress and media: the later word wins, and the
  // others take their defaults.
  const ListItem& second = items->data[1];
  EXPECT_EQ(second.status, "paused");
  EXPECT_EQ(second.progress, 0u);
  EXPECT_EQ(second.media.media_status, std::nullopt);
}

// Covers one item in object form, then in array form. In an array the fields are matched by
// position, and one missing at the end is accepted only if its field has a default. Seven elements
// are enough because just the media is missing. Three fail with "invalid length 4": progress, at
// index 3, falls back to 0, and the total at index 4 has no default, although in an object it may
// be left out.
TEST(ListServerRead, ItemRulesAndTheirTexts) {
  // Pairs an item with its expected outcome. The number 4294967296 is 2^32, one more than a 32-bit
  // progress can hold, and a null progress fails although a missing one is accepted.
  struct Case {
    const char* item;
    const char* outcome;
  } cases[] = {
      {R"({"id":1,"external_id":"5","status":"backlog"})", "ok"},
      {R"({"id":1,"external_id":"5","status":"backlog","progress":null})",
       "invalid type: null, expected u32"},
      {R"({"id":1,"external_id":"5","status":"backlog","progress":4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"id":1,"external_id":"5","status":"backlog","progress":-1})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"id":1,"external_id":"5","status":"backlog","progress":3.0})",
       "invalid type: floating point `3.0`, expected u32"},
      {R"({"id":1,"external_id":"5","status":"backlog","progress":"3"})",
       "invalid type: string \"3\", expected u32"},
      {R"({"id":"12","external_id":"5","status":"backlog"})",
       "invalid type: string \"12\", expected u64"},
      {R"({"id":12.0,"external_id":"5","status":"backlog"})",
       "invalid type: floating point `12.0`, expected u64"},
      {R"({"id":1,"external_id":5,"status":"backlog"})",
       "invalid type: integer `5`, expected a string"},
      {R"({"id":1,"status":"backlog"})", "missing field `external_id`"},
      {R"({"id":1,"external_id":"5","status":"backlog","media":null})",
       "invalid type: null, expected struct ItemMedia"},
      {R"({"id":1,"external_id":"5","status":"backlog","media":{"media_status":null}})", "ok"},
      {R"({"id":1,"external_id":"5","status":"backlog","media":[]})",
       "invalid length 0, expected struct ItemMedia with 1 element"},
      {R"({"id":1,"external_id":"5","status":"backlog","media":["completed",1]})",
       "invalid length 2, expected fewer elements in array"},
      {R"({"id":1,"external_id":"5","status":"backlog","progress_total":null})", "ok"},
      {R"({"id":1,"external_id":"5","status":"backlog","anything":{"x":[1,2,null]}})", "ok"},
      {R"([1,"5","backlog",0,null,null,null])", "ok"},
      {R"([1,"5","backlog",0,null,null])",
       "invalid length 6, expected struct ListItem with 8 elements"},
      {R"([1,"5","backlog"])", "invalid length 4, expected struct ListItem with 8 elements"},
      {R"([1,"5","backlog",0,null,null,null,{},1])",
       "invalid length 9, expected fewer elements in array"},
      {R"(null)", "invalid type: null, expected struct ListItem"},
      {R"("x")", "invalid type: string \"x\", expected struct ListItem"},
  };
  for (const auto& c : cases) {
    // The item text is added to the failure message, since the cases share this one line.
    EXPECT_EQ(outcome(parse_list_item(item_answer(c.item))), c.outcome) << c.item;
  }
}

TEST(ListServerRead, EnvelopesAndListRules) {
  EXPECT_EQ(outcome(parse_list_item("{}")), "invalid type: null, expected struct ListItem");
  // Records are read from the document tree, so their errors carry no position; only the
  // syntax errors of the body do.
  EXPECT_EQ(parse_list_item("{}").error().message, "invalid type: null, expected struct ListItem");
  EXPECT_EQ(parse_list_item("{\n\"data\":").error().message,
            "EOF while parsing a value at line 2 column 7");
  // An answer that is an array fails at the envelope, before any item is looked for, so the text
  // speaks of a map and not of ListItem.
  EXPECT_EQ(outcome(parse_list_item("[]")), "invalid type: sequence, expected a map");
  // Repeating a member inside "data" is no error, and the last value is kept.
  const auto twice = parse_list_item(
      R"({"data":{"id":1,"external_id":"5","status":"backlog","status":"dropped"}})");
  ASSERT_TRUE(twice);
  EXPECT_EQ(twice->status, "dropped");

  // The page itself may be an array of data and meta: [[],[1,1]] is an empty page 1 of 1, and [[]]
  // lacks the meta. A list such as [3,"A"] is complete because its last two fields have defaults,
  // while a fifth element is one too many.
  struct Case {
    const char* body;
    const char* outcome;
  } cases[] = {
      {R"({"data":[{"id":1,"name":"A","allowed_providers":null}],"meta":{"current_page":1,"last_page":1}})",
       "invalid type: null, expected a sequence"},
      {R"({"data":[{"id":1,"name":"A","allowed_providers":["jikan",null]}],"meta":{"current_page":1,"last_page":1}})",
       "invalid type: null, expected a string"},
      {R"({"data":[{"id":1,"name":"A"}]})", "missing field `meta`"},
      {R"({"meta":{"current_page":1,"last_page":1}})", "missing field `data`"},
      {R"({"data":null,"meta":{"current_page":1,"last_page":1}})",
       "invalid type: null, expected a sequence"},
      {R"({"data":[],"meta":{"current_page":1}})", "missing field `last_page`"},
      {R"({"data":[],"meta":{"current_page":-1,"last_page":1}})",
       "invalid value: integer `-1`, expected usize"},
      {R"({"data":[],"meta":[1]})", "invalid length 1, expected struct PageMeta with 2 elements"},
      {R"([[],[1,1]])", "ok"},
      {R"([[]])", "invalid length 1, expected struct Page with 2 elements"},
      {R"([[[3,"A"]],[1,1]])", "ok"},
      {R"([[[3]],[1,1]])", "invalid length 1, expected struct TamselList with 4 elements"},
      {R"([[[3,"A",[],[],0]],[1,1]])", "invalid length 5, expected fewer elements in array"},
      {R"(5)", "invalid type: integer `5`, expected struct Page"},
      {R"({"data":[],"meta":{"current_page":1,"last_page":1}} x)", "trailing characters"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(parse_lists_page(c.body)), c.outcome) << c.body;
}

// Missing metadata and an empty metadata object must give the same result: no format and no
// alternative titles.
TEST(ListServerRead, SearchCandidates) {
  const auto found = parse_found(R"({"data":{"results":[
      {"external_id":"98765","title":"Lanterns Over Kestrel Bay","original_title":null,
       "metadata":{"format":"Manga","alternative_titles":["Kestrel-wan no Akari"],"score":7.9},
       "poster":"https://img.example/p.jpg"},
      {"external_id":"5","title":"X"},
      {"external_id":"6","title":"Y","metadata":{}}]}})");
  ASSERT_TRUE(found) << found.error().message;
  const auto& results = found->data.results;
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].metadata.format, "Manga");
  EXPECT_EQ(results[0].metadata.alternative_titles.size(), 1u);
  EXPECT_EQ(results[0].original_title, std::nullopt);
  EXPECT_EQ(results[1].metadata.format, std::nullopt);
  EXPECT_TRUE(results[2].metadata.alternative_titles.empty());

  // The array cases depend on nesting. In {"data":[[]]} the outer array is the Results record and
  // the inner one its empty list of candidates, so it is accepted; {"data":[]} is a Results record
  // without its only field. Empty metadata passes as an array too, since both of its fields have
  // defaults.
  struct Case {
    const char* body;
    const char* outcome;
  } cases[] = {
      {R"({"data":{"results":[{"external_id":5,"title":"X"}]}})",
       "invalid type: integer `5`, expected a string"},
      {R"({"data":{"results":[{"external_id":"5","title":"X","metadata":null}]}})",
       "invalid type: null, expected struct CandidateDetails"},
      {R"({"data":{"results":[{"external_id":"5","title":"X","metadata":[]}]}})", "ok"},
      {R"({"data":{"results":[{"external_id":"5","title":"X","metadata":[null,[],1]}]}})",
       "invalid length 3, expected fewer elements in array"},
      {R"({"data":{"results":[["5","X",null]]}})", "ok"},
      {R"({"data":{"results":[["5","X"]]}})",
       "invalid length 2, expected struct Candidate with 4 elements"},
      {R"({"data":{"results":null}})", "invalid type: null, expected a sequence"},
      {R"({"data":{}})", "missing field `results`"},
      {R"({"data":[[]]})", "ok"},
      {R"({"data":[]})", "invalid length 0, expected struct Results with 1 element"},
      {R"([])", "invalid length 0, expected struct Found with 1 element"},
      {R"({})", "missing field `data`"},
      {R"({"data":null})", "invalid type: null, expected struct Results"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(parse_found(c.body)), c.outcome) << c.body;
}

TEST(ListServerRead, ItemDetailsAndTheCreationBody) {
  // The title appears twice so that the written body can show the merge: the later text, at the
  // place of the first.
  const auto details = parse_item_details(
      R"({"data":{"item":{"title":"Lanterns","total_chapters":10,"status":"completed",
          "genres":["Drama"],"score":7.5,"title":"Lanterns Over Kestrel Bay"}}})");
  ASSERT_TRUE(details) << details.error().message;
  EXPECT_EQ(details->facts.total_chapters, 10u);
  EXPECT_TRUE(details->facts.completed);
  // Twelve chapters read are capped to the total of 10. That reaches the total of a completed
  // entry, so the reading target turns into Completed and both dates are set.
  const CreationBody body =
      decide_creation_body(98765, ListStatus::InProgress, 12, details->facts, "2025-06-28");
  // Compares the entire text, which fixes the member order and shows that details the code never
  // looks at, such as the genres and the score, are sent back unchanged.
  EXPECT_EQ(write_creation_body(body, *details),
            R"({"provider":"jikan","external_id":"98765","media_type":"manga",)"
            R"("cached_data":{"title":"Lanterns Over Kestrel Bay","total_chapters":10,)"
            R"("status":"completed","genres":["Drama"],"score":7.5},"status":"completed",)"
            R"("progress":10,"progress_total":10,"started_at":"2025-06-28",)"
            R"("finished_at":"2025-06-28"})");

  // The second column is the error message, or the total ("none" if unknown) followed by "
  // completed" when that fact is set. The largest accepted total is 4294967295; one more counts as
  // unknown, not as an error. "Completed" with a capital letter does not set the fact.
  struct Case {
    const char* body;
    const char* facts;
  } cases[] = {
      {R"({"data":{"item":{"total_chapters":0}}})", "none"},
      {R"({"data":{"item":{"total_chapters":12.0}}})", "none"},
      {R"({"data":{"item":{"total_chapters":-3}}})", "none"},
      {R"({"data":{"item":{"total_chapters":4294967296}}})", "none"},
      {R"({"data":{"item":{"total_chapters":4294967295}}})", "4294967295"},
      {R"({"data":{"item":{"total_chapters":"12"}}})", "none"},
      {R"({"data":{"item":{"status":"Completed","total_chapters":3}}})", "3"},
      {R"({"data":{"item":{"status":"completed","total_chapters":3}}})", "3 completed"},
      {R"({"data":{"item":{}}})", "none"},
      {R"({"data":{}})", "the item has no details"},
      {R"({"data":{"item":"x"}})", "the item has no details"},
      {R"({"data":[]})", "the item has no details"},
      {R"([])", "the item has no details"},
  };
  for (const auto& c : cases) {
    // Both outcomes are flattened into one string, so failing bodies and readable ones can share
    // the table.
    const auto read = parse_item_details(c.body);
    std::string got;
    if (!read) {
      got = read.error().message;
    } else {
      got = read->facts.total_chapters ? std::to_string(*read->facts.total_chapters) : "none";
      if (read->facts.completed) got += " completed";
    }
    EXPECT_EQ(got, c.facts) << c.body;
  }

  // A total of 0 counts as unknown, so the 15 chapters are not capped and "progress_total" is
  // null, while the details still go back with their 0. A Backlog target gets no dates.
  const auto unknown = parse_item_details(R"({"data":{"item":{"total_chapters":0}}})");
  ASSERT_TRUE(unknown);
  const CreationBody planned =
      decide_creation_body(7, ListStatus::Backlog, 15, unknown->facts, "2025-06-28");
  EXPECT_EQ(write_creation_body(planned, *unknown),
            R"({"provider":"jikan","external_id":"7","media_type":"manga",)"
            R"("cached_data":{"total_chapters":0},"status":"backlog","progress":15,)"
            R"("progress_total":null})");
}

// All four members are set so that their order shows, with the finish date ahead of the start
// date.
TEST(ListServerRead, UpdateBodyMembersInOrder) {
  UpdateBody body;
  body.progress = 12;
  body.status = ListStatus::Completed;
  body.finished_at = "2025-06-28";
  body.started_at = "2025-06-28";
  EXPECT_EQ(write_update_body(body),
            R"({"progress":12,"status":"completed","finished_at":"2025-06-28",)"
            R"("started_at":"2025-06-28"})");
  // The members not named in the initializer stay empty and must not appear in the text, not even
  // as null.
  EXPECT_EQ(write_update_body(UpdateBody{.status = ListStatus::Backlog}),
            R"({"status":"backlog"})");
}

}  // namespace
}  // namespace velpra::payloads
