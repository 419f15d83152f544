#include "ui-library/components/markdown/url_finder.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace vorl::components {
namespace {

// The rows must be lower case and sorted by bytes, because is_top_level_domain lowers its argument
// and searches by halves; a row out of order could be missed.
constexpr std::string_view kTopLevelDomains[] = {
#include "ui-library/components/markdown/tld_table.inc"
};

bool uf_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A byte of a domain label: ASCII letters, digits, "-", "_" and the bytes of non-ASCII letters
// (not the no-break space or the curly quotes that smart punctuation makes).
std::size_t uf_label_char(std::string_view s, std::size_t i) {
  char c = s[i];
  if (uf_ascii_alnum(c) || c == '-' || c == '_') return 1;
  auto b = static_cast<unsigned char>(c);
  // Continuation bytes and other bytes that can't start a sequence give 0, so a scan must step by
  // whole characters.
  if (b < 0xc2) return 0;
  std::size_t n = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : 2;
  if (i + n > s.size()) return 0;
  auto seq = s.substr(i, n);
  // The last test drops everything from U+2000 to U+203F, whose encodings all begin E2 80. Reading
  // s[i + 1] is in range because the length check above has passed.
  if (seq == "\u00a0" || seq == "\u201c" || seq == "\u201d" || seq == "\u2018" ||
      seq == "\u2019" || seq == "\u2026" || seq == "\u2013" || seq == "\u2014" ||
      seq == "\u3000" || (b == 0xe2 && static_cast<unsigned char>(s[i + 1]) == 0x80)) {
    return 0;
  }
  return n;
}

bool uf_space(std::string_view s, std::size_t i) {
  char c = s[i];
  if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') return true;
  return s.substr(i).starts_with("\u00a0") || s.substr(i).starts_with("\u3000");
}

// The end of a domain starting at `i`: labels separated by single dots.
struct UfDomain {
  std::size_t end = 0;
  std::size_t labels = 0;
  std::string_view last;
  bool underscore_in_last_two = false;
};

UfDomain uf_domain(std::string_view s, std::size_t i) {
  UfDomain d;
  d.end = i;
  std::size_t at = i;
  std::string_view prev_label;
  while (at < s.size()) {
    std::size_t label_start = at;
    bool underscore = false;
    while (at < s.size()) {
      std::size_t n = uf_label_char(s, at);
      if (n == 0) break;
      underscore = underscore || s[at] == '_';
      at += n;
    }
    if (at == label_start) break;
    ++d.labels;
    d.end = at;
    // Set anew for each label, so only the last two count: "a_b.example.com" ends with false,
    // "a_b.com" with true.
    d.underscore_in_last_two =
        underscore || (d.labels >= 2 && prev_label.find('_') != std::string_view::npos);
    prev_label = s.substr(label_start, at - label_start);
    d.last = prev_label;
    // A dot is taken only when a label character follows, so the full stop in "example.com." stays
    // outside the domain and "a..b" ends after "a".
    if (at + 1 < s.size() && s[at] == '.' && uf_label_char(s, at + 1) > 0) {
      ++at;
      continue;
    }
    break;
  }
  return d;
}

// The end of an address's path part from `i`, trailing punctuation and unbalanced ")" removed.
std::size_t uf_trim_end(std::string_view s, std::size_t start, std::size_t end) {
  while (end > start) {
    char c = s[end - 1];
    if (std::string_view(".,:;!?\"'*_~").find(c) != std::string_view::npos) {
      --end;
      continue;
    }
    if (c == ')') {
      auto part = s.substr(start, end - start);
      auto opens = std::count(part.begin(), part.end(), '(');
      auto closes = std::count(part.begin(), part.end(), ')');
      if (closes > opens) {
        --end;
        continue;
      }
    }
    // A curly quote that smart punctuation made.
    auto tail = s.substr(start, end - start);
    if (tail.ends_with("\u201d") || tail.ends_with("\u2019")) {
      // Both quotes take three bytes in UTF-8. The loop then goes on, so a full stop before the
      // quote is trimmed too.
      end -= 3;
      continue;
    }
    break;
  }
  return end;
}

std::size_t uf_path_end(std::string_view s, std::size_t i) {
  while (i < s.size() && !uf_space(s, i) && s[i] != '<') ++i;
  return i;
}

bool uf_boundary_before(std::string_view s, std::size_t i) {
  if (i == 0) return true;
  char c = s[i - 1];
  // No word starts in the middle of a word or right after these marks, so "main.rs" in
  // "src/main.rs" is not tried as a domain, whatever the table holds.
  if (uf_ascii_alnum(c) || c == '.' || c == '@' || c == '-' || c == '_' || c == '/' || c == ':') {
    return false;
  }
  return static_cast<unsigned char>(c) < 0x80 || !uf_label_char(s, i - 1) ||
         s.substr(0, i).ends_with("\u201c") || s.substr(0, i).ends_with("\u2018") ||
         s.substr(0, i).ends_with("\u00a0");
}

}  // namespace

bool is_top_level_domain(std::string_view label) {
  std::string lower(label);
  for (auto& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return std::binary_search(std::begin(kTopLevelDomains), std::end(kTopLevelDomains),
                            std::string_view(lower));
}

namespace {

// Whether `s` can hold an address at all: every kind needs "://", "@" or a dot followed by a
// label character. Most prose has none, and then no word is looked at.
bool uf_may_hold_address(std::string_view s) {
  if (s.find('@') != std::string_view::npos || s.find("://") != std::string_view::npos) return true;
  for (std::size_t dot = s.find('.'); dot != std::string_view::npos; dot = s.find('.', dot + 1)) {
    // The full stop of an ordinary sentence is followed by a space or the end of the text and
    // doesn't count.
    if (dot + 1 < s.size() && uf_label_char(s, dot + 1) > 0) return true;
  }
  return false;
}

}  // namespace

std::vector<FoundAddress> find_addresses(std::string_view s) {
  std::vector<FoundAddress> out;
  if (!uf_may_hold_address(s)) return out;
  std::size_t i = 0;
  while (i < s.size()) {
    // Scheme addresses: letters before "://".
    if (s[i] == ':' && s.substr(i).starts_with("://")) {
      std::size_t start = i;
      while (start > 0 && (uf_ascii_alnum(s[start - 1]) || s[start - 1] == '+' ||
                           s[start - 1] == '-' || s[start - 1] == '.')) {
        --start;
      }
      while (start < i && !((s[start] >= 'a' && s[start] <= 'z') ||
                            (s[start] >= 'A' && s[start] <= 'Z'))) {
        ++start;
      }
      std::size_t floor = out.empty() ? 0 : out.back().end;
      auto domain = uf_domain(s, i + 3);
      if (start < i && start >= floor && domain.labels > 0) {
        std::size_t end = uf_trim_end(s, start, uf_path_end(s, i + 3));
        if (end > i + 3) {
          out.push_back({start, end, AddressKind::Web});
          i = end;
          continue;
        }
      }
      i += 3;
      continue;
    }
    if (!uf_boundary_before(s, i) || uf_label_char(s, i) == 0) {
      ++i;
      continue;
    }
    // A word: a domain, maybe the local part of an e-mail address.
    std::size_t word_end = i;
    while (word_end < s.size() && (uf_label_char(s, word_end) > 0 || s[word_end] == '.' ||
                                   s[word_end] == '+')) {
      // '.' and '+' are not label characters and measure 0, so the step is at least 1 to keep the
      // loop moving.
      word_end += std::max<std::size_t>(uf_label_char(s, word_end), 1);
    }
    if (word_end < s.size() && s[word_end] == '@' && s[word_end - 1] != '.') {
      auto domain = uf_domain(s, word_end + 1);
      bool plain_local = true;
      for (std::size_t k = i; k < word_end; ++k) {
        if (static_cast<unsigned char>(s[k]) >= 0x80) plain_local = false;
      }
      // An e-mail address needs an ASCII local part and two domain labels; the last label is not
      // looked up in the table.
      if (plain_local && domain.labels >= 2 && !domain.last.empty() &&
          domain.last.back() != '-' && domain.last.back() != '_') {
        out.push_back({i, domain.end, AddressKind::Email});
        i = domain.end;
        continue;
      }
    }
    auto domain = uf_domain(s, i);
    bool www = s.substr(i).starts_with("www.") || s.substr(i).starts_with("WWW.");
    bool ok = domain.labels >= 2 && !domain.underscore_in_last_two &&
              (www || is_top_level_domain(domain.last));
    // A domain right before '@' is the local part of an e-mail address refused above, not a web
    // address.
    if (ok && domain.end < s.size() && s[domain.end] == '@') ok = false;
    if (ok) {
      std::size_t end = domain.end;
      if (end < s.size() && (s[end] == '/' || s[end] == ':' || s[end] == '?' || s[end] == '#')) {
        // Trimming starts from the whole address: "example.com:8080," runs to 17 and is cut back
        // to 16.
        end = uf_trim_end(s, i, uf_path_end(s, end));
      }
      out.push_back({i, std::max(end, domain.end), AddressKind::Web});
      i = std::max(end, domain.end);
      continue;
    }
    // Skips the whole word, so its later labels are not tried again. The word stops before ':',
    // which lets the scheme branch see the "://" after "https".
    i = std::max(word_end, i + 1);
  }
  return out;
}

}  // namespace vorl::components
