/*
 * Appends JSON text to one buffer as calls arrive. Every value passes through before_value, which
 * puts in the comma and line break it needs; open and close keep one "has entries" flag per open
 * container to decide both. The caller supplies the structure: inside an object a key must come
 * before each value, and each begin needs its matching end.
 */
#include "base/json/writer.h"

#include <array>
#include <charconv>

#include "base/text/float_text.h"

namespace velpra::json {
namespace {

// What each byte becomes inside a JSON string: 0 as it is, 'u' as \u00xx, else \ + letter.
constexpr auto kEscape = [] {
  std::array<char, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = 'u';
  t['\b'] = 'b';
  t['\t'] = 't';
  t['\n'] = 'n';
  t['\f'] = 'f';
  t['\r'] = 'r';
  t['"'] = '"';
  t['\\'] = '\\';
  return t;
}();

}  // namespace

Writer Writer::indented(std::string_view indent, int depth) {
  Writer w;
  w.pretty_ = true;
  w.indent_ = indent;
  // A negative depth counts as 0, as the cast would otherwise make it a huge unsigned number.
  w.base_depth_ = depth < 0 ? 0 : static_cast<std::size_t>(depth);
  return w;
}

void Writer::line_break(std::size_t depth) {
  out_.push_back('\n');
  for (std::size_t i = 0; i < depth; ++i) out_ += indent_;
}

// key has already written the separator for its member, so the value after it only clears
// after_key_. At depth 0 there is no container, hence no comma or line break.
void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (depth_ == 0) return;
  if (innermost_has_entries()) out_.push_back(',');
  innermost_got_entry();
  if (pretty_) line_break(base_depth_ + depth_);
}

bool Writer::innermost_has_entries() const {
  // Depth counts from 1 here: depth 1 is bit 0, depth 64 is bit 63, and depth 65 is the first
  // entry in deep_.
  return depth_ <= kShallowLevels ? (shallow_ >> (depth_ - 1) & 1) != 0 : deep_.back();
}

void Writer::innermost_got_entry() {
  if (depth_ <= kShallowLevels) {
    shallow_ |= std::uint64_t{1} << (depth_ - 1);
  } else {
    deep_.back() = true;
  }
}

void Writer::null() {
  before_value();
  out_ += "null";
}

void Writer::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void Writer::integer(std::uint64_t value) {
  before_value();
  // The longest 64-bit integers take 20 characters, sign included. to_chars writes no terminator,
  // so r.ptr marks the end.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out_.append(buf, r.ptr);
}

void Writer::integer(std::int64_t value) {
  before_value();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out_.append(buf, r.ptr);
}

void Writer::number(double value) {
  before_value();
  out_ += text::json_number(value);
}

void Writer::number(float value) {
  before_value();
  out_ += text::json_number(value);
}

void Writer::fixed_number(float value) {
  before_value();
  out_ += text::fixed_json_number(value);
}

// The overloads called here run before_value themselves; running it here as well would write a
// second comma.
void Writer::number(const Number& value) {
  switch (value.kind) {
    case Number::Kind::Unsigned:
      integer(value.unsigned_value);
      return;
    case Number::Kind::Negative:
      integer(value.negative_value);
      return;
    case Number::Kind::Float:
      number(value.float_value);
      return;
  }
}

void Writer::string(std::string_view text) {
  before_value();
  out_.reserve(out_.size() + text.size() + 2);
  out_.push_back('"');
  // run is the start of the bytes not yet copied. Plain bytes are appended in one piece when an
  // escape or the end is reached: a"b gives a, then \", then b.
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A plain char may be signed, and a non-ASCII byte would then index kEscape with a negative
    // number.
    const auto c = static_cast<unsigned char>(text[i]);
    const char e = kEscape[c];
    if (e == 0) continue;
    out_.append(text.data() + run, i - run);
    run = i + 1;
    out_.push_back('\\');
    if (e == 'u') {
      constexpr char kHex[] = "0123456789abcdef";
      out_ += "u00";
      out_.push_back(kHex[c >> 4]);
      out_.push_back(kHex[c & 0xf]);
    } else {
      out_.push_back(e);
    }
  }
  out_.append(text.data() + run, text.size() - run);
  out_.push_back('"');
}

void Writer::open(char bracket) {
  before_value();
  out_.push_back(bracket);
  if (depth_ < kShallowLevels) {
    // Clears what an earlier sibling left at this level. In [[1],[]] the second inner array would
    // otherwise look filled and start with a comma or line break.
    shallow_ &= ~(std::uint64_t{1} << depth_);
  } else {
    deep_.push_back(false);
  }
  ++depth_;
}

void Writer::close(char bracket) {
  // Must be read before depth_ drops, while the flag still belongs to the container being closed.
  // An empty one gets no line break, so it stays {} or [].
  const bool had_entries = innermost_has_entries();
  --depth_;
  if (depth_ >= kShallowLevels) deep_.pop_back();
  if (pretty_ && had_entries) line_break(base_depth_ + depth_);
  out_.push_back(bracket);
}

void Writer::begin_object() { open('{'); }
void Writer::end_object() { close('}'); }
void Writer::begin_array() { open('['); }
void Writer::end_array() { close(']'); }

void Writer::key(std::string_view key) {
  // string runs before_value, so the comma and line break land before the key; after_key_ is set
  // only afterwards, for the value that follows.
  string(key);
  out_ += pretty_ ? ": " : ":";
  after_key_ = true;
}

void Writer::value(const Value& value) {
  struct Visit {
    Writer& w;
    void operator()(std::nullptr_t) const { w.null(); }
    void operator()(bool b) const { w.boolean(b); }
    void operator()(const Number& n) const { w.number(n); }
    void operator()(const std::string& s) const { w.string(s); }
    void operator()(const Array& a) const {
      w.begin_array();
      for (const Value& v : a) w.value(v);
      w.end_array();
    }
    void operator()(const Object& o) const {
      w.begin_object();
      for (const Member& m : o) {
        w.key(m.key);
        w.value(m.value);
      }
      w.end_object();
    }
  };
  std::visit(Visit{*this}, value.data);
}

}  // namespace velpra::json
