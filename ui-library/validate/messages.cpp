/*
 * Turns a failure into a sentence in two steps: message_template picks the text, then
 * format_message copies it left to right while filling the braces. A count goes the same way,
 * since attention_message builds a FieldError for it. Choosing a form's own template or field name
 * rests on one piece-by-piece path comparison, used with and without the wildcard. No state is
 * kept between calls, but several results are views into the catalogue, the error or the built-in
 * tables, so those must outlive them.
 */
#include "ui-library/validate/messages.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/text/case_mapping.h"
#include "base/text/float_text.h"
#include "base/text/plural.h"

namespace vorl::validate {
namespace {

// Whether the "."-separated pieces of `text` pair up with the path's segments, each pair passing
// `matches`. The empty text has no pieces.
template <class F>
bool all_pieces(std::string_view text, std::span<const PathSegment> path, F matches) {
  // The loop below would read "" as one empty piece, and an empty path would then be refused.
  if (text.empty()) return path.empty();
  std::size_t i = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    const std::size_t end = dot == std::string_view::npos ? text.size() : dot;
    // The length test comes first because it guards path[i]. A text with too many pieces stops
    // here; one with too few is caught by the final comparison.
    if (i == path.size() || !matches(text.substr(start, end - start), path[i])) return false;
    ++i;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return i == path.size();
}

// A piece of decimal digits only, read as a position; none for anything else or above u32.
std::optional<std::uint32_t> piece_index(std::string_view piece) {
  if (piece.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : piece) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so the value entering the next multiplication fits in 32 bits and
    // the 64-bit product cannot overflow, however long the piece. 4294967303 is refused instead of
    // wrapping to 7.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// The segment's kind decides the comparison: "007" equals position 7 but not the name "7". A piece
// that is no number gives an empty optional, which is unequal to every position.
bool piece_equals(std::string_view piece, const PathSegment& segment) {
  if (const auto* name = std::get_if<std::string>(&segment)) return piece == *name;
  return piece_index(piece) == std::get<std::uint32_t>(segment);
}

std::string with_spaces(std::string text) {
  std::replace(text.begin(), text.end(), '_', ' ');
  return text;
}

// The display name the `attributes` give the path, if any (the last matching entry).
std::optional<std::string_view> named_attribute(const ValidationMessages& catalogue,
                                                std::span<const PathSegment> path) {
  // Walking backwards makes the first hit the last matching entry, so broad patterns such as "*"
  // belong before specific ones.
  for (auto it = catalogue.attributes.rbegin(); it != catalogue.attributes.rend(); ++it) {
    if (path_matches_pattern(it->pattern, path)) return it->name;
  }
  return std::nullopt;
}

// The display name of another field named in a parameter: first as a sibling of the failing
// field, then as a field at the top, else its name with "_" as spaces.
std::string other_field_name(const ValidationMessages& catalogue, const FieldError& error,
                             const std::string& field) {
  std::vector<PathSegment> sibling;
  const auto path = error.path.items();
  // The failing field's own segment is dropped and the other field's name put in its place:
  // user.password with password_confirmation gives user.password_confirmation. The check keeps
  // end() - 1 valid for an empty path.
  if (!path.empty()) sibling.assign(path.begin(), path.end() - 1);
  sibling.emplace_back(field);
  if (auto name = named_attribute(catalogue, sibling)) return std::string(*name);
  const PathSegment alone[] = {field};
  if (auto name = named_attribute(catalogue, alone)) return std::string(*name);
  return with_spaces(field);
}

std::optional<std::uint32_t> last_index(std::span<const PathSegment> path) {
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    if (const auto* index = std::get_if<std::uint32_t>(&*it)) return *index;
  }
  return std::nullopt;
}

// The rank of a form template's pattern for key K of rule R at the path; lower is better, none
// when it does not apply.
std::optional<int> rank_of(std::string_view pattern, std::string_view key, std::string_view rule,
                           std::span<const PathSegment> path) {
  // A key without a "." equals its rule, so its plain pattern ranks 4 and the next line is not
  // reached.
  if (pattern == key) return 4;
  if (pattern == rule) return 5;
  const auto ranked = [&](std::string_view tail, int exact, int matched) -> std::optional<int> {
    // Cuts the tail and the dot before it: "user.0.between.string" less "between.string" leaves
    // "user.0". The subtraction relies on ends_with_piece having held.
    const std::string_view prefix = pattern.substr(0, pattern.size() - tail.size() - 1);
    // Must precede the wildcard test, which an exact path passes too and which would give it the
    // worse rank.
    if (path_equals(prefix, path)) return exact;
    if (path_matches_pattern(prefix, path)) return matched;
    return std::nullopt;
  };
  // The dot must stand right before the tail, so "user.0xbetween.string" does not count. The
  // strict size test keeps the index from wrapping below zero.
  const auto ends_with_piece = [&](std::string_view tail) {
    return pattern.size() > tail.size() && pattern.ends_with(tail) &&
           pattern[pattern.size() - tail.size() - 1] == '.';
  };
  if (ends_with_piece(key)) return ranked(key, 0, 2);
  if (ends_with_piece(rule)) return ranked(rule, 1, 3);
  return std::nullopt;
}

// A linear search, because the English table is not sorted by key.
std::optional<std::string_view> table_text(std::span<const TemplateEntry> table,
                                           std::string_view key) {
  const auto found = std::find_if(table.begin(), table.end(),
                                  [&](const TemplateEntry& e) { return e.key == key; });
  if (found == table.end()) return std::nullopt;
  return found->text;
}

}  // namespace

std::optional<Language> find_language(std::string_view code) {
  const auto languages = builtin_languages();
  const auto found = std::lower_bound(
      languages.begin(), languages.end(), code,
      [](const Language& language, std::string_view c) { return language.code < c; });
  // lower_bound gives the first code not less than the one asked for, so a mere prefix such as "d"
  // lands on a different code and needs this equality test.
  if (found == languages.end() || found->code != code) return std::nullopt;
  return *found;
}

ValidationMessages with_locale(ValidationMessages catalogue, std::string_view tag) {
  const std::string_view language_part = tag.substr(0, tag.find_first_of("_-"));
  auto language = find_language(tag);
  if (!language) language = find_language(language_part);
  if (language) {
    // Takes the code from the built-in table, not from the tag, so the stored view does not depend
    // on the caller's tag staying alive.
    catalogue.locale = language->code;
    catalogue.table = language->templates;
  } else {
    catalogue.locale = "en";
    catalogue.table = english_table();
  }
  return catalogue;
}

std::string_view message_template(const ValidationMessages& catalogue, const FieldError& error) {
  if (const auto* fixed = std::get_if<FixedText>(&error.message)) return fixed->text;
  if (const auto* shared = std::get_if<SharedText>(&error.message)) {
    // A null pointer counts as an empty template, which format_message turns into an empty
    // sentence.
    return shared->text ? std::string_view(*shared->text) : std::string_view();
  }
  const std::string_view key = std::get<MessageKey>(error.message).key;
  const std::string_view rule = key.substr(0, key.find('.'));
  const KeyedTemplate* best = nullptr;
  int best_rank = std::numeric_limits<int>::max();
  for (const auto& entry : catalogue.messages) {
    const auto rank = rank_of(entry.pattern, key, rule, error.path);
    // The strict comparison keeps the earlier of two entries with equal rank.
    if (rank && *rank < best_rank) {
      best = &entry;
      best_rank = *rank;
    }
  }
  // Tests for an entry, not for its text, so an own template with empty text still wins over the
  // tables.
  if (best != nullptr) return best->text;
  if (auto text = table_text(catalogue.table, key)) return *text;
  if (auto text = table_text(english_table(), key)) return *text;
  return key;
}

std::string format_message(const ValidationMessages& catalogue, const FieldError& error) {
  const std::string_view text = message_template(catalogue, error);
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t open = text.find('{', pos);
    // When there is no "{", close becomes npos as well, so the single test below covers both plain
    // text and an unclosed brace.
    const std::size_t close = open == std::string_view::npos ? open : text.find('}', open + 1);
    if (close == std::string_view::npos) {
      out.append(text.substr(pos));
      break;
    }
    out.append(text.substr(pos, open - pos));
    pos = close + 1;
    const std::string_view name = text.substr(open + 1, close - open - 1);
    // The reserved names are tested before the parameters, so a parameter called "attribute" or
    // "index" is not used, even when the path has no position.
    if (name == "attribute") {
      out += attribute_name(catalogue, error.path);
    } else if (name == "Attribute") {
      out += velpra::text::uppercase_first(attribute_name(catalogue, error.path));
    } else if (name == "index" || name == "position") {
      if (const auto index = last_index(error.path)) {
        // Widened to 64 bits before the addition, so position 4294967295 shows as 4294967296 and
        // not as 0.
        fmt::format_to(std::back_inserter(out), "{}",
                       std::uint64_t{*index} + (name == "position" ? 1 : 0));
      } else {
        out.append(text.substr(open, close + 1 - open));
      }
    } else if (const auto param =
                   std::find_if(error.params.begin(), error.params.end(),
                                [&](const MessageParam& p) { return p.name == name; });
               param != error.params.end()) {
      // Field references are resolved here because a display name needs the catalogue;
      // param_value_text would give the raw name.
      if (const auto* field = std::get_if<FieldRef>(&param->value)) {
        out += other_field_name(catalogue, error, field->name);
      } else {
        out += param_value_text(param->value);
      }
    } else {
      out.append(text.substr(open, close + 1 - open));
    }
  }
  return out;
}

std::string attention_message(const ValidationMessages& catalogue, std::uint64_t count) {
  FieldError error;
  error.params.push_back({"count", static_cast<std::int64_t>(count)});
  // Decided before the language's variants are looked at, so they play no part for a count of 1.
  if (count == 1) {
    error.message = MessageKey{"form.attention.one"};
    return format_message(catalogue, error);
  }
  error.message = MessageKey{"form.attention"};
  if (const auto language = find_language(catalogue.locale);
      language && !language->attention.empty()) {
    const std::string_view category = velpra::text::plural_category(language->code, count);
    const auto variant =
        std::ranges::find(language->attention, category, &AttentionVariant::category);
    // As a FixedText the variant is returned directly by message_template, without a search of the
    // catalogue's own templates or tables.
    if (variant != language->attention.end()) error.message = FixedText{variant->text};
  }
  return format_message(catalogue, error);
}

std::string attribute_name(const ValidationMessages& catalogue, std::span<const PathSegment> path) {
  if (auto name = named_attribute(catalogue, path)) return std::string(*name);
  // Only this fallback replaces "_"; a name given by the form is shown as written.
  return with_spaces(field_path_text(path));
}

std::string field_path_text(std::span<const PathSegment> path) {
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const PathSegment& segment = path[i];
    if (i > 0) out.push_back('.');
    if (const auto* name = std::get_if<std::string>(&segment)) {
      out += *name;
    } else {
      fmt::format_to(std::back_inserter(out), "{}", std::get<std::uint32_t>(segment));
    }
  }
  return out;
}

std::string param_value_text(const ParamValue& value) {
  struct Visitor {
    std::string operator()(std::monostate) const { return {}; }
    std::string operator()(double v) const {
      // The size limit keeps the cast within std::int64_t and sends infinity to the other branch;
      // NaN goes there too, as it is unequal to itself. Negative zero becomes the integer 0 and
      // loses its sign.
      if (std::trunc(v) == v && std::fabs(v) < 1e15) {
        return fmt::format("{}", static_cast<std::int64_t>(v));
      }
      return velpra::text::plain_decimal(v);
    }
    std::string operator()(std::int64_t v) const { return fmt::format("{}", v); }
    std::string operator()(const std::string& v) const { return v; }
    std::string operator()(const std::vector<std::string>& v) const {
      return fmt::format("{}", fmt::join(v, ", "));
    }
    std::string operator()(const FieldRef& v) const { return v.name; }
    std::string operator()(PositionRange v) const {
      if (v.first == v.last) return fmt::format("{}", v.first);
      return fmt::format("{}-{}", v.first, v.last);
    }
    std::string operator()(Date v) const {
      return fmt::format("{:04}-{:02}-{:02}", v.year, v.month, v.day);
    }
    std::string operator()(TimeOfDay v) const {
      if (v.second == 0) return fmt::format("{:02}:{:02}", v.hour, v.minute);
      return fmt::format("{:02}:{:02}:{:02}", v.hour, v.minute, v.second);
    }
  };
  return std::visit(Visitor{}, value);
}

bool path_matches_pattern(std::string_view pattern, std::span<const PathSegment> path) {
  return all_pieces(pattern, path, [](std::string_view piece, const PathSegment& segment) {
    return piece == "*" || piece_equals(piece, segment);
  });
}

bool path_equals(std::string_view text, std::span<const PathSegment> path) {
  return all_pieces(text, path, piece_equals);
}

std::vector<std::string_view> placeholder_names(std::string_view text) {
  std::vector<std::string_view> names;
  std::size_t pos = 0;
  while (true) {
    const std::size_t open = text.find('{', pos);
    if (open == std::string_view::npos) break;
    // Pairs braces as format_message does, so "{a{b}" yields the name "a{b" here as well.
    const std::size_t close = text.find('}', open + 1);
    if (close == std::string_view::npos) break;
    const std::string_view name = text.substr(open + 1, close - open - 1);
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    pos = close + 1;
  }
  return names;
}

}  // namespace vorl::validate
