#pragma once
// An immutable text held by reference count: copying one shares the text instead of copying its
// bytes, so records copied every frame (the entries of a choice list) cost no text copies. It
// reads as a `const std::string&` wherever one is wanted.

#include <compare>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace velpra::text {

class SharedString {
 public:
  SharedString() : text_(empty_text()) {}
  // Implicit: wherever a text is wanted, a shared text does.
  SharedString(std::string text)
      : text_(std::make_shared<const std::string>(std::move(text))) {}
  SharedString(std::string_view text) : SharedString(std::string(text)) {}
  SharedString(const char* text) : SharedString(std::string(text)) {}

  // A text that outlives every copy (a static constant): shared without a block of its own, so
  // handing one out allocates nothing.
  static SharedString constant(const std::string& text) {
    SharedString out;
    out.text_ = std::shared_ptr<const std::string>(std::shared_ptr<const std::string>(), &text);
    return out;
  }

  const std::string& str() const { return *text_; }
  operator const std::string&() const { return *text_; }
  operator std::string_view() const { return *text_; }

  const char* c_str() const { return text_->c_str(); }
  const char* data() const { return text_->data(); }
  std::size_t size() const { return text_->size(); }
  bool empty() const { return text_->empty(); }
  std::string::const_iterator begin() const { return text_->begin(); }
  std::string::const_iterator end() const { return text_->end(); }
  char operator[](std::size_t at) const { return (*text_)[at]; }
  bool starts_with(std::string_view prefix) const { return text_->starts_with(prefix); }
  std::string_view substr(std::size_t at, std::size_t n = std::string_view::npos) const {
    return std::string_view(*text_).substr(at, n);
  }

  // Whether the two hold the very same text object (a copy), not only equal bytes.
  bool shares(const SharedString& other) const { return text_ == other.text_; }

  friend bool operator==(const SharedString& a, const SharedString& b) { return a.str() == b.str(); }
  friend bool operator==(const SharedString& a, const std::string& b) { return a.str() == b; }
  friend bool operator==(const SharedString& a, std::string_view b) { return a.str() == b; }
  friend bool operator==(const SharedString& a, const char* b) { return a.str() == b; }
  friend std::strong_ordering operator<=>(const SharedString& a, const SharedString& b) {
    return a.str() <=> b.str();
  }

  friend std::string operator+(const SharedString& a, const SharedString& b) {
    return a + std::string_view(b.str());
  }
  friend std::string operator+(const SharedString& a, std::string_view b) {
    std::string out = a.str();
    out += b;
    return out;
  }
  friend std::string operator+(std::string_view a, const SharedString& b) {
    std::string out(a);
    out += b.str();
    return out;
  }
  friend std::string operator+(const SharedString& a, const char* b) {
    return a + std::string_view(b);
  }
  friend std::string operator+(const char* a, const SharedString& b) {
    return std::string_view(a) + b;
  }
  friend std::string operator+(const SharedString& a, const std::string& b) {
    return a + std::string_view(b);
  }
  friend std::string operator+(const std::string& a, const SharedString& b) {
    return std::string_view(a) + b;
  }

 private:
  static const std::shared_ptr<const std::string>& empty_text() {
    static const std::shared_ptr<const std::string> empty = std::make_shared<const std::string>();
    return empty;
  }

  std::shared_ptr<const std::string> text_;
};

}  // namespace velpra::text

// A shared text and a std::string meet as the string, so the range algorithms compare the two.
template <template <class> class TQ, template <class> class UQ>
struct std::basic_common_reference<velpra::text::SharedString, std::string, TQ, UQ> {
  using type = const std::string&;
};
template <template <class> class TQ, template <class> class UQ>
struct std::basic_common_reference<std::string, velpra::text::SharedString, TQ, UQ> {
  using type = const std::string&;
};
template <>
struct std::common_type<velpra::text::SharedString, std::string> {
  using type = std::string;
};
template <>
struct std::common_type<std::string, velpra::text::SharedString> {
  using type = std::string;
};

template <>
struct std::hash<velpra::text::SharedString> {
  std::size_t operator()(const velpra::text::SharedString& s) const {
    return std::hash<std::string_view>{}(s.str());
  }
};
