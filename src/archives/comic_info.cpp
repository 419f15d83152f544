/*
 * Finds a ComicInfo.xml at an archive's root or in a folder, reads it under a size cap and turns
 * it into a ComicMeta. Both readers hand the raw bytes to parse_comic_info, which checks size,
 * encoding, document type, root name and node count before it looks up a field. Each value then
 * comes from find_meta_element and goes through the cleaning step for its kind. A failure on the
 * way ends as an empty optional, so a caller can't tell a missing document from a refused one.
 */
#include "src/archives/comic_info.h"

#include <dirent.h>
#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sys/stat.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <fstream>
#include <memory>

#include "src/archives/archive_pages.h"
#include "base/text/case_mapping.h"
#include "base/text/html_entities.h"
#include "base/text/utf8.h"
#include "base/text/white_space.h"

namespace velpra::archives {
namespace {

// Limits in Unicode scalar values, not bytes: a cut text can still take up to four bytes for each.
constexpr std::size_t kTextChars = 300;
constexpr std::size_t kSummaryChars = 5000;
// Shared by the elements merged into one list: Penciller and Artist together give at most 20
// artists.
constexpr std::size_t kNamesPerList = 20;

// The text cut after `chars` Unicode scalar values.
std::string first_chars(std::string text, std::size_t chars) {
  // pos moves over one whole UTF-8 sequence per step, so the cut doesn't split a character: two
  // characters of "été" end at byte 3. A text shorter than the limit comes back whole.
  int32_t pos = 0;
  const auto size = static_cast<int32_t>(text.size());
  for (std::size_t n = 0; n < chars && pos < size; ++n) U8_FWD_1(text.data(), pos, size);
  text.resize(static_cast<std::size_t>(pos));
  return text;
}

std::optional<std::string> present(std::string text) {
  if (text.empty()) return std::nullopt;
  return text;
}

// The two deleters let each early return in parse_comic_info release what libxml2 allocated.
struct FreeDoc {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct FreeCtxt {
  void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};

// A document type declaration stops the parse: nothing it declares is ever read.
void refuse_doctype(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
  // _private points at a local flag of parse_comic_info, which must outlive the parse; the flag
  // carries the refusal back there.
  auto* ctxt = static_cast<xmlParserCtxt*>(ctx);
  *static_cast<bool*>(ctxt->_private) = true;
  xmlStopParser(ctxt);
}

// libxml2 keeps a namespace prefix apart from the name, so x:Series reads as "Series" here.
std::string_view name_of(const xmlNode* node) {
  return node->name ? reinterpret_cast<const char*>(node->name) : "";
}

bool is_text(const xmlNode* node) {
  return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE;
}

// Nodes of the tree below `root`, counted up to just past `limit`.
std::size_t count_nodes(const xmlNode* root, std::size_t limit) {
  // The root counts too. The walk follows child, sibling and parent links instead of recursing, so
  // deep nesting costs no stack, and it ends at limit + 1, which is enough to show that the tree
  // is too large.
  std::size_t count = 0;
  const xmlNode* node = root;
  while (node && count <= limit) {
    ++count;
    // Only elements are entered: the children of an entity reference node belong to the entity's
    // declaration, not to this tree.
    if (node->children && node->type == XML_ELEMENT_NODE) {
      node = node->children;
      continue;
    }
    while (node && node != root && !node->next) node = node->parent;
    if (!node || node == root) break;
    node = node->next;
  }
  return count;
}

// The first element below the root, in document order, whose local name matches.
std::optional<std::string> find_meta_element(const xmlNode* root, std::string_view name) {
  const xmlNode* node = root->children;
  while (node) {
    if (node->type == XML_ELEMENT_NODE &&
        text::equals_ascii_case_insensitive(name_of(node), name)) {
      // The first match settles the lookup even when it gives nothing: an empty Series before a
      // filled one yields no value. Only the first child is read, so text behind a comment or a
      // nested element doesn't count.
      const xmlNode* first = node->children;
      if (first && is_text(first) && first->content) {
        return std::string(reinterpret_cast<const char*>(first->content));
      }
      return std::nullopt;
    }
    if (node->children && node->type == XML_ELEMENT_NODE) {
      node = node->children;
      continue;
    }
    while (node && node != root && !node->next) node = node->parent;
    if (!node || node == root) break;
    node = node->next;
  }
  return std::nullopt;
}

std::vector<std::string> read_name_list(const xmlNode* root,
                                        std::initializer_list<std::string_view> elements) {
  std::vector<std::string> names;
  for (std::string_view element : elements) {
    const std::optional<std::string> value = find_meta_element(root, element);
    if (!value) continue;
    std::string_view rest = *value;
    for (;;) {
      const std::size_t cut = rest.find_first_of(",;");
      std::string name = clean_meta_text(rest.substr(0, cut));
      // Duplicates are matched across all the elements of the list, and the first spelling stays:
      // "Alice; Bob, alice" gives Alice and Bob.
      const bool known = std::ranges::any_of(names, [&](const std::string& n) {
        return text::equals_ascii_case_insensitive(n, name);
      });
      if (!name.empty() && !known && names.size() < kNamesPerList) names.push_back(std::move(name));
      if (cut == std::string_view::npos) break;
      rest.remove_prefix(cut + 1);
    }
  }
  return names;
}

std::optional<std::string> clean_summary(std::string text) {
  // The XML parser has already decoded one level, so a '<' here may be HTML that was escaped in
  // the document. Without one the text is left alone, and entities still in it stay as written.
  if (text.find('<') != std::string::npos) {
    text = text::decode_html_entities(text, text::HtmlTags::Strip);
  }
  std::string joined;
  std::string_view rest = text;
  for (bool first = true;; first = false) {
    const std::size_t lf = rest.find('\n');
    std::string_view line = rest.substr(0, lf);
    if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (!first) joined.push_back('\n');
    // Cleaning the whole text at once would turn its line breaks into spaces, so it goes line by
    // line, which also cuts each line at 300 characters.
    joined += clean_meta_text(line);
    if (lf == std::string_view::npos) break;
    rest.remove_prefix(lf + 1);
  }
  std::string folded;
  for (std::size_t i = 0; i < joined.size();) {
    // Three line feeds become two in a single pass that doesn't look at its own output: a run of
    // four leaves three, a run of six leaves four.
    if (joined.compare(i, 3, "\n\n\n") == 0) {
      folded += "\n\n";
      i += 3;
    } else {
      folded.push_back(joined[i++]);
    }
  }
  // Trimming comes after the cut, so white space exposed at the cut goes too and the result may be
  // shorter than the limit.
  return present(
      std::string(text::trim_white_space(first_chars(std::move(folded), kSummaryChars))));
}

std::optional<ComicFormat> read_format(std::optional<std::string> value) {
  if (!value) return std::nullopt;
  const std::string word = text::ascii_lowercase(text::trim_white_space(*value));
  // Other values, a plain "Yes" among them, leave the format unset.
  if (word == "yesandrighttoleft") return ComicFormat::Manga;
  if (word == "no") return ComicFormat::Comic;
  return std::nullopt;
}

std::optional<std::string> read_file_capped(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // A file at or over the limit fills this buffer completely, and parse_comic_info then refuses it
  // by its size.
  std::string bytes(kComicInfoByteLimit, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A file shorter than the buffer sets the eof and fail bits, which is the normal case; only the
  // bad bit means a read error.
  if (in.bad()) return std::nullopt;
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

}  // namespace

std::string clean_meta_text(std::string_view text) {
  return first_chars(text::collapse_whitespace(text), kTextChars);
}

std::optional<ComicMeta> parse_comic_info(std::string_view bytes) {
  // Keeps the later cast to int in range. A byte-order mark counts towards the size, as it is
  // dropped afterwards.
  if (bytes.size() >= kComicInfoByteLimit) return std::nullopt;
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  if (text::check_utf8(bytes)) return std::nullopt;

  // libxml2 sets up its global tables once, before any thread parses.
  static const bool initialised = (xmlInitParser(), true);
  (void)initialised;
  const std::unique_ptr<xmlParserCtxt, FreeCtxt> ctxt(xmlNewParserCtxt());
  if (!ctxt) return std::nullopt;
  bool doctype = false;
  ctxt->_private = &doctype;
  // libxml2 calls this on reaching the declaration, before it parses the internal subset, so
  // entities declared there never come into being.
  ctxt->sax->internalSubset = &refuse_doctype;
  // No entity substitution, no DTD loading, no network: the document is read as it stands.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  const std::unique_ptr<xmlDoc, FreeDoc> doc(xmlCtxtReadMemory(
      ctxt.get(), bytes.data(), static_cast<int>(bytes.size()), nullptr, "UTF-8", options));
  // An undeclared entity such as &nbsp; is caught here, as it makes the document not well-formed.
  if (!doc || doctype || !ctxt->wellFormed || doc->intSubset || doc->extSubset) {
    return std::nullopt;
  }
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  if (!root || !text::equals_ascii_case_insensitive(name_of(root), "comicinfo"))
    return std::nullopt;
  if (count_nodes(root, kComicInfoNodeLimit) > kComicInfoNodeLimit) return std::nullopt;

  const auto text_of = [&](std::string_view element) -> std::optional<std::string> {
    std::optional<std::string> value = find_meta_element(root, element);
    if (!value) return std::nullopt;
    return present(clean_meta_text(*value));
  };
  ComicMeta meta;
  meta.authors = read_name_list(root, {"Writer"});
  meta.artists = read_name_list(root, {"Penciller", "Artist"});
  meta.genres = read_name_list(root, {"Genre"});
  meta.series = text_of("Series");
  meta.title = text_of("Title");
  meta.number = text_of("Number");
  meta.volume = text_of("Volume");
  // Not read through text_of, which would join the lines and stop at 300 characters.
  if (auto summary = find_meta_element(root, "Summary")) meta.summary = clean_summary(*summary);
  meta.language = text_of("LanguageISO");
  meta.format = read_format(find_meta_element(root, "Manga"));
  return meta;
}

std::optional<ComicMeta> read_archive_comic_info(const std::filesystem::path& path) {
  auto archive = open_local_archive(path);
  if (!archive) return std::nullopt;
  return read_archive_comic_info(*archive);
}

std::optional<ComicMeta> read_archive_comic_info(LocalArchive& archive) {
  auto entries = list_archive_entries(archive);
  if (!entries) return std::nullopt;
  for (const ArchiveEntry& e : *entries) {
    // The declared size is only an early filter and may be false; the limit is applied again to
    // the bytes actually read.
    if (e.is_folder || e.is_link || e.is_encrypted || e.declared_size >= kComicInfoByteLimit) {
      continue;
    }
    std::string_view name = e.name;
    while (name.starts_with('/')) name.remove_prefix(1);
    if (!text::equals_ascii_case_insensitive(name, "comicinfo.xml")) continue;
    // Up to this point an unsuitable entry is passed over for the next one. From here on the
    // choice is final: a failure to open, read or parse it means no metadata, even if another
    // match follows.
    if (!locate_entry_data(archive, e)) continue;
    auto stream = open_archive_entry(archive, e.index);
    if (!stream) return std::nullopt;
    auto bytes = read_entry_bytes(*stream, kComicInfoByteLimit);
    if (!bytes) return std::nullopt;
    return parse_comic_info(*bytes);
  }
  return std::nullopt;
}

std::optional<ComicMeta> read_folder_comic_info(const std::filesystem::path& folder) {
  struct CloseDir {
    void operator()(DIR* dir) const { closedir(dir); }
  };
  const std::unique_ptr<DIR, CloseDir> dir(opendir(folder.c_str()));
  if (!dir) return std::nullopt;
  // Entries come in the directory's own order, so among names differing only in letter case the
  // one listed first is taken.
  while (const dirent* item = readdir(dir.get())) {
    if (!text::equals_ascii_case_insensitive(item->d_name, "comicinfo.xml")) continue;
    struct stat info {};
    // Without AT_SYMLINK_NOFOLLOW the link's target would be described and the link test below
    // could not match.
    if (fstatat(dirfd(dir.get()), item->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(info.st_mode) || S_ISLNK(info.st_mode)) continue;
    const std::optional<std::string> bytes = read_file_capped(folder / item->d_name);
    if (!bytes) return std::nullopt;
    return parse_comic_info(*bytes);
  }
  return std::nullopt;
}

}  // namespace velpra::archives
