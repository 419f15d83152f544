/*
 * Holds the non-template half of the JSON codecs, so the templates in the header share one copy of
 * the record and tag logic. Record::read packs its settings into a RecordShape, and read_record
 * picks the object or array form from the next value's kind. Fields are then read through
 * type-erased function pointers that write into the caller's record. Failures are recorded on the
 * Reader and signalled by returning false, so a caller must stop at the first false.
 */
#include "base/json/codec.h"

#include <fmt/format.h>

#include <algorithm>
#include <bitset>

#include "base/json/merge.h"
#include "base/json/messages.h"

namespace velpra::json {
namespace detail {
namespace {

std::string struct_name(const RecordShape& r) {
  return fmt::format("{} {}", r.struct_variant ? "struct variant" : "struct", r.name);
}

std::string array_name(const RecordShape& r) {
  const std::size_t n = r.fields.size();
  return fmt::format("{} with {} element{}", struct_name(r), n, n == 1 ? "" : "s");
}

// Returns fields.size() when no key matches, which callers must test before using the result as an
// index.
std::size_t find_field(std::span<const Field> fields, std::string_view key) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].key == key) return i;
  }
  return fields.size();
}

bool read_object_form(Reader& in, void* out, const RecordShape& r) {
  if (!in.begin_object({})) return false;
  // One bit per field. The 256 limit is enforced at compile time by VELPRA_JSON_DEFINE_CODEC.
  std::bitset<256> seen;
  std::optional<MergedObject> merged;
  if (r.unknown && r.unknown_duplicates == Duplicates::Merged) {
    // Members already in the record are handed over too, and the result returns through take()
    // only once the object has closed.
    merged.emplace(std::move(*r.unknown));
  }
  for (;;) {
    bool more = false;
    std::string_view key;
    if (!in.next_key(key, more)) return false;
    if (!more) break;
    const std::size_t i = find_field(r.fields, key);
    bool ok;
    if (i == r.fields.size()) {
      if (r.unknown) {
        // The key is only a view, so it is copied before the reader moves on to the value.
        std::string name(key);
        Value value;
        ok = in.read_value(value, r.unknown_duplicates);
        if (ok && merged) {
          merged->add(std::move(name), std::move(value));
        } else if (ok) {
          r.unknown->push_back(Member{std::move(name), std::move(value)});
        }
      } else {
        ok = in.skip_value();
      }
    } else if (seen[i]) {
      in.fail(fmt::format("duplicate field `{}`", key));
      ok = false;
    } else {
      // A key given with null also counts as seen; whether null is acceptable is up to the field's
      // own read.
      seen[i] = true;
      ok = r.fields[i].read(in, out);
    }
    if (!ok) {
      in.leave_object_after_error();
      return false;
    }
  }
  if (!in.end_object()) return false;
  if (merged) *r.unknown = merged->take();
  // Absent Default and Optional fields are left untouched, so they keep whatever the record held
  // before the read.
  for (std::size_t i = 0; i < r.fields.size(); ++i) {
    if (!seen[i] && r.fields[i].absence == Absence::Required) {
      in.fail(fmt::format("missing field `{}`", r.fields[i].key));
      in.locate_error();
      return false;
    }
  }
  return true;
}

bool read_array_form(Reader& in, void* out, const RecordShape& r) {
  if (!in.begin_array({})) return false;
  std::size_t i = 0;
  for (; i < r.fields.size(); ++i) {
    bool more = false;
    if (!in.next_element(more)) return false;
    if (!more) break;
    if (!r.fields[i].read(in, out)) {
      in.leave_array_after_error();
      return false;
    }
  }
  // Continues at the first field without an element. With Required, Default, Required and one
  // element, index 1 passes and index 2 fails as "invalid length 2". Optional fails here too,
  // although the object form lets it be absent.
  for (; i < r.fields.size(); ++i) {
    if (r.fields[i].absence != Absence::Default) {
      in.fail(fmt::format("invalid length {}, expected {}", i, array_name(r)));
      in.leave_array_after_error();
      return false;
    }
  }
  // When every field was filled, this is where surplus elements are rejected.
  return in.end_array();
}

}  // namespace

bool read_record(Reader& in, void* out, const RecordShape& shape) {
  Kind kind;
  if (!in.peek(kind)) return false;
  if (kind == Kind::Object) return read_object_form(in, out, shape);
  // Record::read clears array_form for records that keep unknown keys, so an array then ends in
  // the type error below.
  if (kind == Kind::Array && shape.array_form) return read_array_form(in, out, shape);
  in.fail_invalid_type(struct_name(shape));
  return false;
}

// Every field is written, so an empty optional appears as null rather than being left out.
void write_record(Writer& out, const void* value, std::span<const Field> fields,
                  const Object* unknown) {
  out.begin_object();
  for (const Field& f : fields) {
    out.key(f.key);
    f.write(out, value);
  }
  if (unknown) {
    for (const Member& m : *unknown) {
      out.key(m.key);
      out.value(m.value);
    }
  }
  out.end_object();
}

std::string unknown_variant(std::string_view given,
                            const std::vector<std::vector<std::string_view>>& variants) {
  std::vector<std::string_view> names;
  // Taken by value because the sort reorders the texts. Sorting stays within a variant: {b, a}
  // then {c} lists a, b, c.
  for (std::vector<std::string_view> texts : variants) {
    std::sort(texts.begin(), texts.end());
    names.insert(names.end(), texts.begin(), texts.end());
  }
  std::string expected;
  if (names.empty()) {
    expected = "there are no variants";
  } else if (names.size() == 1) {
    expected = fmt::format("`{}`", names[0]);
  } else if (names.size() == 2) {
    expected = fmt::format("`{}` or `{}`", names[0], names[1]);
  } else {
    expected = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i > 0) expected += ", ";
      expected += fmt::format("`{}`", names[i]);
    }
  }
  // Without variants the word "expected" is dropped, giving "unknown variant `x`, there are no
  // variants".
  if (names.empty()) return fmt::format("unknown variant `{}`, {}", given, expected);
  return fmt::format("unknown variant `{}`, expected {}", given, expected);
}

// Must follow open_tag on an object once the payload has been read; a second key is an error.
bool close_tag(Reader& in) {
  bool more = false;
  std::string_view key;
  if (!in.next_key(key, more)) return false;
  if (more) {
    in.fail("invalid value: map, expected map with a single key");
    in.locate_error();
    return false;
  }
  return in.end_object();
}

}  // namespace detail

bool Usize::read(Reader& in, std::uint64_t& out) { return detail::read_unsigned(in, out, "usize"); }

void Usize::write(Writer& out, std::uint64_t value) { out.integer(value); }

bool FixedFloat::read(Reader& in, float& out) { return Codec<float>::read(in, out); }

void FixedFloat::write(Writer& out, float value) { out.fixed_number(value); }

}  // namespace velpra::json

// Unit variants read their payload here, so {"Name": {}} is accepted from a tree but not from
// text.
bool velpra::json::Codec<std::monostate>::read(Reader& in, std::monostate&) {
  Kind kind;
  if (!in.peek(kind)) return false;
  // A parsed tree also takes an empty object for the unit.
  if (kind == Kind::Object && !in.reads_text()) {
    bool more = false;
    std::string_view key;
    if (!in.begin_object("unit") || !in.next_key(key, more)) return false;
    if (!more) return in.end_object();
    in.fail("invalid type: map, expected unit");
    return false;
  }
  // An object in JSON text also lands here and fails as a non-null value.
  return in.read_null("unit");
}

void velpra::json::Codec<std::monostate>::write(Writer& out, const std::monostate&) { out.null(); }
