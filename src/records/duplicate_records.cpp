#include "src/records/duplicate_records.h"

#include "src/records/debug_text.h"

namespace velpra::records::duplicates {

std::string debug_text(const Title& v) {
  std::string out;
  DebugStruct(out, "Title")
      .field("tokens", v.tokens)
      .field("joined", v.joined)
      .field("bigrams", v.bigrams)
      .finish();
  return out;
}

std::string debug_text(const Series& v) {
  std::string out;
  DebugStruct(out, "Series")
      .field("titles", v.titles)
      .field("people", v.people)
      .field("mal_id", v.mal_id)
      .finish();
  return out;
}

std::string debug_text(const DuplicateFacts& v) {
  std::string out;
  DebugStruct(out, "DuplicateFacts")
      .field("mal_ids", v.mal_ids)
      .field("titles", v.titles)
      .field("dismissed", v.dismissed)
      .finish();
  return out;
}

}  // namespace velpra::records::duplicates
