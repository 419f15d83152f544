/*
 * Turns the text typed into a path field into folder listings, suggestions, a check of the path
 * and a place to browse from. A change of the text arrives through the observer set up at
 * creation; on_path_text_changed keeps the text, emits the path, and starts a listing or a check
 * where one is needed. Both run as tasks that compare what they were started for with the field's
 * present state before they write, so late answers are dropped. Rendering matches the name part
 * against the kept listing and reuses earlier matches where it can. A path chosen in the browser
 * is written into the text state and so goes the same way as typing.
 */
#include "ui-library/components/files/path_input.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "base/text/case_mapping.h"
#include "base/text/utf8.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "ui-library/components/action/button.h"
#include "ui-library/components/files/explorer/explorer.h"
#include "ui-library/components/files/explorer/file_icons.h"
#include "ui-library/components/files/explorer/name_order.h"
#include "ui-library/components/input/input.h"
#include "ui-library/components/input_menu/input_menu.h"
#include "ui-library/components/layout/field_group.h"
#include "ui-library/theme/design.h"

namespace vorl::components {

namespace {

// The entity's id is part of the element id, so several path fields can stand side by side without
// sharing one.
fw::ElementId path_input_element(std::string_view name, fw::EntityId id) {
  return fw::ElementId(name, static_cast<std::int64_t>(fw::to_u64(id)));
}

// An empty `folder_part` means the base folder itself, so it may be passed only when there is a
// base; the caller checks that.
void start_path_listing(PathInput& input, PathInputCx& cx, const std::string& folder_part) {
  const std::filesystem::path dir =
      folder_part.empty() ? *input.base : resolve_typed_path(input.base, folder_part);
  // The explorers' listing query: a dialog's field and its explorer read the folder once.
  auto read = fetch_dir_listing(input.fs, dir, cx.app());
  // Names the folder now being read. It keeps further keystrokes in that folder from starting
  // another read and lets the task see whether its answer is still wanted.
  input.pending_listing = folder_part;
  input.listing_task =
      cx.spawn([read = std::move(read), folder_part](fw::WeakEntity<PathInput> weak,
                                                     fw::AsyncApp app) mutable -> fw::Task<void> {
        auto listed = co_await std::move(read);
        // A folder that cannot be read counts as an empty one. It is then kept like any listing,
        // so typing on in it does not ask the disk again.
        auto entries = listed ? *listed : std::make_shared<const std::vector<DirEntry>>();
        // The lower-cased names and their bytes are made off the UI thread, once per listing.
        using Folded = std::pair<std::vector<std::string>, std::vector<std::uint64_t>>;
        // The task holds the entries by shared pointer, so they stay alive while it works,
        // whatever becomes of the field.
        fw::Task<Folded> folding = app.background().spawn([entries] {
          std::vector<std::string> names = fold_entry_names(*entries);
          std::vector<std::uint64_t> bytes = folded_name_bytes(*entries, names);
          return Folded{std::move(names), std::move(bytes)};
        });
        Folded made = co_await std::move(folding);
        auto folded = std::make_shared<const std::vector<std::string>>(std::move(made.first));
        auto bytes = std::make_shared<const std::vector<std::uint64_t>>(std::move(made.second));
        // The field may be gone by now; then there is nobody to tell and the result is ignored.
        static_cast<void>(weak.update(app, [&](PathInput& self, PathInputCx& scx) {
          // Another folder was typed while this one was read.
          if (self.pending_listing != folder_part) return;
          // Set as one piece, because the names and bytes are looked up by the position of their
          // entry.
          self.listing =
              PathListing{folder_part, std::move(entries), std::move(folded), std::move(bytes)};
          self.pending_listing.reset();
          scx.notify();
        }));
      });
}

void start_path_check(PathInput& input, PathInputCx& cx) {
  auto looked_up = input.fs->metadata(resolve_typed_path(input.base, input.text));
  // The text, kind and must_exist are copied as they are now, so the answer is judged by the rules
  // that held when it was asked for.
  input.check_task =
      cx.spawn([looked_up = std::move(looked_up), text = input.text, kind = input.kind,
                must_exist = input.must_exist](fw::WeakEntity<PathInput> weak,
                                               fw::AsyncApp app) mutable -> fw::Task<void> {
        auto answer = co_await std::move(looked_up);
        auto message = path_check_message(answer, kind, must_exist);
        static_cast<void>(weak.update(app, [&](PathInput& self, PathInputCx& scx) {
          // The text has changed since, so this answer is about another path.
          if (self.text != text) return;
          self.error = std::move(message);
          scx.notify();
        }));
      });
}

// Only lower-case letters need a bit, since the names and the typed part are lower-cased first.
bool has_own_bit(unsigned char b) { return (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9'); }

// The bit of byte `b` in a name's later bytes: one of its own for each letter and digit, which
// names are mostly made of; the other bytes share 18.
std::uint64_t name_byte_bit(unsigned char b) {
  // Letters take bits 0 to 25, digits 26 to 35 and the rest 36 to 53. '-' (45) and '?' (63) both
  // land on bit 45, so a set bit means only that the byte may be there, while a clear one rules it
  // out.
  unsigned bit = 36 + b % 18;
  if (b >= 'a' && b <= 'z') bit = b - 'a';
  if (b >= '0' && b <= '9') bit = 26 + (b - '0');
  return std::uint64_t{1} << bit;
}

// Beside the bytes, so that the hidden and folder tests need not read the entry.
constexpr std::uint64_t kHiddenBit = std::uint64_t{1} << 54;
// With this the word is full: bits 0 to 53 for the later bytes, 54 and 55 for the flags, and 56 to
// 63 for the first byte.
constexpr std::uint64_t kFolderBit = std::uint64_t{1} << 55;

// Whether `name` contains `part` after its first byte (the start is the other group).
bool path_name_contains_later(std::string_view name, std::string_view part) {
  return name.size() > part.size() && name.find(part, 1) != std::string_view::npos;
}

}  // namespace

fw::Entity<PathInput> new_path_input(std::shared_ptr<FileSystem> fs, fw::App& app) {
  auto state = new_input_state_with_str(app);
  return app.new_entity<PathInput>([&](PathInputCx& cx) {
    PathInput input;
    input.fs = std::move(fs);
    input.input = state;
    input.opener = &open_file_browser;
    // The subscription is kept in the field itself, so it lasts as long as the field does.
    input.input_subscription =
        cx.observe(state, [](PathInput& self, const fw::Entity<InputState>&, PathInputCx& scx) {
          on_path_text_changed(self, scx);
        });
    return input;
  });
}

// The closing slash belongs to the folder: "src/ma" gives "src/", "/usr" gives "/", and "main"
// gives an empty part. The view points into `text` and must not outlive it.
std::string_view path_folder_part(std::string_view text) {
  const std::size_t slash = text.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : text.substr(0, slash + 1);
}

// What follows the last slash, so folder and name part together are again the whole text. After
// "src/" it is empty.
std::string_view path_name_part(std::string_view text) {
  return text.substr(path_folder_part(text).size());
}

std::filesystem::path resolve_typed_path(const std::optional<std::filesystem::path>& base,
                                         std::string_view text) {
  const std::filesystem::path typed{std::string(text)};
  // An absolute path ignores the base, and without a base a relative one is kept as typed. With
  // the base /w, "src" becomes /w/src.
  if (text.starts_with('/') || !base) return typed;
  return *base / typed;
}

std::filesystem::path typed_path(const PathInput& input) {
  return resolve_typed_path(input.base, input.text);
}

void update_input_text(const fw::Entity<PathInput>& input, fw::App& app, std::string text) {
  // The handle is copied out first, so nothing read from the field is still in use while the app
  // is changed. The field's own text follows through the observer.
  const auto state = *input.read(app).input;
  update_input_text(state, app, std::move(text));
}

void on_path_text_changed(PathInput& input, PathInputCx& cx) {
  const std::string now = *input.input->read(cx.app()).text;
  // The observer also runs for changes of the input state that leave the text alone; those must
  // not emit or start anything.
  if (now == input.text) return;
  // Set before the event, since typed_path() reads it.
  input.text = now;
  cx.emit(PathInputEvent{typed_path(input)});

  const std::string folder_part(path_folder_part(input.text));
  // Going from "src/m" to "src/ma" keeps the folder part, so the listing stays and nothing is
  // read.
  const bool listed = input.listing && input.listing->folder_part == folder_part;
  if (!listed && input.pending_listing != folder_part) {
    // A bare name with no base points into no known folder, so there is nothing to list.
    if (folder_part.empty() && !input.base) {
      input.listing.reset();
      input.pending_listing.reset();
      input.listing_task = {};
    } else {
      start_path_listing(input, cx, folder_part);
    }
  }

  // For these settings path_check_message() has no message to give, so the lookup is spared.
  if (input.text.empty() || (!input.must_exist && input.kind == PathKind::Any)) {
    input.error.reset();
    input.check_task = {};
  } else {
    // An earlier error stays on view until the new answer replaces it.
    start_path_check(input, cx);
  }
  cx.notify();
}

std::optional<std::string> path_check_message(const FsResult<DirEntry>& looked_up, PathKind kind,
                                              bool must_exist) {
  if (!looked_up) {
    // Any failed lookup ends up here, whatever its reason was.
    if (must_exist) return "Does not exist";
    return std::nullopt;
  }
  // Tests for the wrong kind rather than the right one: an entry that is neither File nor Dir
  // passes both tests.
  if (kind == PathKind::Folder && looked_up->kind == EntryKind::File) return "Not a folder";
  if (kind == PathKind::File && looked_up->kind == EntryKind::Dir) return "Not a file";
  return std::nullopt;
}

// The result keeps the order and count of `entries`, as the matching finds a name by its entry's
// position.
std::vector<std::string> fold_entry_names(const std::vector<DirEntry>& entries) {
  std::vector<std::string> out;
  out.reserve(entries.size());
  for (const DirEntry& entry : entries) out.push_back(velpra::text::lowercase(entry.name));
  return out;
}

// Packs what the matching asks first into one word per name. For a folder "src" that is 's' in the
// top byte, bits 17 and 2 for 'r' and 'c', and the folder bit.
std::vector<std::uint64_t> folded_name_bytes(const std::vector<DirEntry>& entries,
                                             const std::vector<std::string>& folded) {
  std::vector<std::uint64_t> out;
  out.reserve(folded.size());
  // Lists of unequal length give a word only for the positions they share.
  for (std::size_t k = 0; k < folded.size() && k < entries.size(); ++k) {
    const std::string& name = folded[k];
    std::uint64_t bytes = 0;
    // Starts at 1 because the first byte is kept whole in the top eight bits.
    for (std::size_t i = 1; i < name.size(); ++i) bytes |= name_byte_bit(static_cast<unsigned char>(name[i]));
    if (!name.empty()) bytes |= std::uint64_t{static_cast<unsigned char>(name.front())} << 56;
    if (entries[k].hidden) bytes |= kHiddenBit;
    if (entries[k].kind == EntryKind::Dir) bytes |= kFolderBit;
    out.push_back(bytes);
  }
  return out;
}

ListboxItem path_suggestion_entry(std::string_view folder_part, bool plain_icons,
                                  const DirEntry& entry) {
  std::string value(folder_part);
  value += entry.name;
  // Taking a folder leaves the text ending in a slash, which makes it the new folder part and has
  // its own entries listed next.
  if (entry.kind == EntryKind::Dir) value += '/';
  ListboxItem item(std::move(value), entry.name);
  item.leading = ItemLeading{ItemLeading::Icon{
      std::string(file_icon_for_name(plain_icons, entry.name, entry.kind, false))}};
  return item;
}

// `part` must already be lower-cased. The results are positions in the listing, in rising order as
// long as `among` rises too.
PathMatches match_path_entries(const PathListing& listing, std::string_view part,
                               bool show_hidden, PathKind kind,
                               const std::vector<std::uint32_t>* among) {
  PathMatches out;
  if (!listing.entries) return out;
  // Typing a leading dot asks for hidden names, whatever the setting says.
  const bool dot_part = part.starts_with('.');
  const auto& entries = *listing.entries;
  // The lower-cased names are used only if there is one for each entry, and the bytes only along
  // with them. Otherwise each name is lower-cased as it is reached.
  const bool folded = listing.folded && listing.folded->size() == entries.size();
  const std::vector<std::uint64_t>* kept =
      folded && listing.name_bytes && listing.name_bytes->size() == entries.size()
          ? listing.name_bytes.get()
          : nullptr;
  // A name can start with the part only with its first byte, and hold it later only with all
  // of its bytes after its own first; for no part, or one letter or digit, those bytes are the
  // whole answer and no name is read.
  const bool decided =
      kept != nullptr && (part.empty() || (part.size() == 1 && has_own_bit(part.front())));
  std::uint64_t need = 0;
  // For "ma" these are the bits of 'm' and 'a'. "arm" is dropped unread, as its 'a' is only the
  // first byte; "format" has both later on, so its name is searched.
  for (const char c : part) need |= name_byte_bit(static_cast<unsigned char>(c));
  const std::uint64_t first = part.empty() ? 0 : static_cast<unsigned char>(part.front());
  std::string lowered;
  auto test = [&](std::uint32_t i) {
    if (kept != nullptr) {
      const std::uint64_t bytes = (*kept)[i];
      const bool starts = part.empty() || (bytes >> 56) == first;
      // The bits can only rule a name out. One that begins with the right byte goes on to the full
      // comparison below.
      if (!starts && (bytes & need) != need) return;
      if ((bytes & kHiddenBit) != 0 && !show_hidden && !dot_part) return;
      if (kind == PathKind::Folder && (bytes & kFolderBit) == 0) return;
      if (decided) {
        (starts ? out.starting : out.later).push_back(i);
        return;
      }
    } else {
      const DirEntry& entry = entries[i];
      if (entry.hidden && !show_hidden && !dot_part) return;
      if (kind == PathKind::Folder && entry.kind != EntryKind::Dir) return;
    }
    if (!folded) {
      lowered.clear();
      velpra::text::append_lowercase(entries[i].name, lowered);
    }
    const std::string_view name = folded ? std::string_view((*listing.folded)[i]) : lowered;
    if (name.starts_with(part)) {
      out.starting.push_back(i);
    } else if (path_name_contains_later(name, part)) {
      out.later.push_back(i);
    }
  };
  if (among) {
    for (const std::uint32_t i : *among) {
      // Positions past the end of the listing are passed over.
      if (i < entries.size()) test(i);
    }
  } else {
    for (std::uint32_t i = 0; i < entries.size(); ++i) test(i);
  }
  return out;
}

namespace {

// The first suggestions of `matches`: the starting group, then the later one, up to the cap.
std::vector<ListboxItem> path_match_items(std::string_view folder_part,
                                          const std::vector<DirEntry>& entries,
                                          const PathMatches& matches, bool plain_icons) {
  std::vector<ListboxItem> out;
  for (const auto* group : {&matches.starting, &matches.later}) {
    for (const std::uint32_t i : *group) {
      // Tested before each item is made, so entries beyond the cap cost neither a string nor an
      // icon.
      if (out.size() >= kPathSuggestionLimit) return out;
      out.push_back(path_suggestion_entry(folder_part, plain_icons, entries[i]));
    }
  }
  return out;
}

}  // namespace

std::vector<ListboxItem> path_suggestions(std::string_view text,
                                          const std::optional<PathListing>& listing,
                                          bool show_hidden, PathKind kind, bool plain_icons) {
  const std::string_view folder_part = path_folder_part(text);
  // While another folder is still being read the kept listing belongs to the old one; its names
  // must not appear behind the new folder part.
  if (!listing || !listing->entries || listing->folder_part != folder_part) return {};
  const std::string part = velpra::text::lowercase(path_name_part(text));
  return path_match_items(folder_part, *listing->entries,
                          match_path_entries(*listing, part, show_hidden, kind), plain_icons);
}

// The field's own setting wins, then the one for the whole app, then false.
bool path_input_plain_icons(const PathInput& input, fw::App& app) {
  if (input.plain_icons) return *input.plain_icons;
  if (const auto* plain = app.try_global<PlainFileIcons>()) return plain->value;
  return false;
}

FileBrowserOptions path_browse_request(const PathInput& input) {
  FileBrowserOptions options;
  const std::string_view folder_part = path_folder_part(input.text);
  // The browser opens in the folder typed so far, leaving out a name only begun; with no folder
  // typed it opens in the base, if there is one.
  if (!folder_part.empty()) {
    options.start_dir = resolve_typed_path(input.base, folder_part);
  } else if (input.base) {
    options.start_dir = input.base;
  }
  options.fs = input.fs;
  // Each kind switches off the other one, so Any allows files and folders alike.
  options.files = input.kind != PathKind::Folder;
  options.directories = input.kind != PathKind::File;
  options.multiple = false;
  options.show_hidden = input.show_hidden;
  options.preview = true;
  options.backend = input.backend;
  return options;
}

void browse_for_path(PathInput& input, PathInputCx& cx, fw::Window& window) {
  if (!input.opener) return;
  auto chosen = input.opener(path_browse_request(input), window, cx.app());
  cx.spawn([chosen = std::move(chosen)](fw::WeakEntity<PathInput> weak,
                                        fw::AsyncApp app) mutable -> fw::Task<void> {
      auto paths = co_await std::move(chosen);
      // No result, or an empty one, leaves the text as it was.
      if (!paths || paths->empty()) co_return;
      // The field holds text, so the path's raw bytes are made valid UTF-8 first.
      std::string text = velpra::text::to_valid_utf8(paths->front().native());
      static_cast<void>(weak.update(app, [&](PathInput& self, PathInputCx& scx) {
        update_input_text(*self.input, scx.app(), std::move(text));
      }));
    }).detach();
}

namespace {

// The suggestions for `text`, made again only when the text, the listing or a setting changed.
std::shared_ptr<const std::vector<ListboxGroup>> path_suggestion_groups(PathInput& input,
                                                                        const std::string& text,
                                                                        fw::App& app) {
  const bool plain = path_input_plain_icons(input, app);
  // Comparing the pointer is enough to notice a new listing. The kept result holds on to its
  // entries, so their address cannot be used again in the meantime.
  const auto entries = input.listing ? input.listing->entries : nullptr;
  auto& made = input.suggestions;
  const bool same_setting = made && made->entries == entries &&
                            made->show_hidden == input.show_hidden && made->kind == input.kind;
  // The icon setting is left out of same_setting because it changes the items but not which
  // entries match.
  if (same_setting && made->text == text && made->plain_icons == plain) return made->groups;

  PathSuggestionsMade next{entries, text, input.show_hidden, input.kind, plain, {}, {}, nullptr};
  const std::string_view folder_part = path_folder_part(text);
  std::vector<ListboxItem> items;
  if (input.listing && entries && input.listing->folder_part == folder_part) {
    next.part = velpra::text::lowercase(path_name_part(text));
    // Typed further in the same folder: only what the shorter part matched can match.
    const bool narrower = same_setting && path_folder_part(made->text) == folder_part &&
                          next.part.starts_with(made->part) &&
                          next.part.starts_with('.') == made->part.starts_with('.');
    // From "m" to "ma" only the matches of "m" are tried. From an empty part to "." the search
    // starts over, because the hidden names now wanted were left out before.
    std::vector<std::uint32_t> among;
    if (narrower) {
      among.reserve(made->matches.starting.size() + made->matches.later.size());
      // Both groups are in rising order and share no entry, so merging them restores the listing's
      // order and the result is the same as from a full pass.
      std::ranges::merge(made->matches.starting, made->matches.later, std::back_inserter(among));
    }
    next.matches = match_path_entries(*input.listing, next.part, input.show_hidden, input.kind,
                                      narrower ? &among : nullptr);
    items = path_match_items(folder_part, *entries, next.matches, plain);
  }
  // Moved in, not listed in braces: an initializer list would copy every suggestion.
  std::vector<ListboxGroup> groups;
  groups.push_back(std::move(items));
  next.groups = std::make_shared<const std::vector<ListboxGroup>>(std::move(groups));
  made = std::move(next);
  return made->groups;
}

}  // namespace

fw::AnyElement render_path_input_view(PathInput& input, PathInputCx& cx, fw::Window& window) {
  fw::App& app = cx.app();
  const fw::EntityId id = cx.entity_id();
  const auto& theme = theme::current_resolved_theme(app);

  // The field suggests the entries of the typed folder as the user types; any text stands.
  InputMenu field(path_input_element("path-input", id), *input.input);
  field.free_text = true;
  // The items are already matched here; filtering them again by the whole text would work against
  // that.
  field.ignore_filter = true;
  field.virtual_list = true;
  field.hide_when_empty = true;
  // A typed folder with no name begun is the user's choice: Enter takes it, not its first entry.
  static const auto name_begun = std::make_shared<const InputMenuTypedCheck>(
      [](const std::string& typed) { return !path_name_part(typed).empty(); });
  field.highlight_typed = name_begun;
  field.trailing = TrailingMode::Off;
  field.placeholder = input.placeholder;
  field.aria_label = input.label.value_or("Path");
  // Clamped before the cast, so a size from outside 0 to 4 still becomes one of those five values.
  field.with_size(static_cast<ComponentSize>(std::clamp(input.size, 0, 4)));
  field.leading_icon = input.kind == PathKind::Folder ? "i-lucide-folder" : "i-lucide-file";
  field.loading = input.pending_listing.has_value();
  field.full_width = true;
  if (input.error) {
    field.with_color(theme::ColorRole::Error);
    field.highlight = true;
  }
  const std::string text = *input.input->read(app).text;
  // The field's text is the value: the menu never writes over what was typed or set.
  field.value = InputMenuValues{text};
  field.shared_items = path_suggestion_groups(input, text, app);

  fw::Div column = fw::div().flex().flex_col().w_full().gap(fw::rems(0.25f));
  if (input.browse) {
    // The click comes after this render has ended, so the handler holds the field weakly and does
    // nothing if it is gone.
    auto weak = cx.weak_entity();
    Button browse = button_on_click(
        new_button(path_input_element("path-input-browse", id), "Browse"),
        [weak](const fw::ClickEvent&, fw::Window& w, fw::App& a) {
          static_cast<void>(weak.update(
              a, [&](PathInput& self, PathInputCx& scx) { browse_for_path(self, scx, w); }));
        });
    browse.icon = "i-lucide-folder-open";
    FieldGroup group;
    group.id = path_input_element("path-input-group", id);
    group.size = static_cast<ComponentSize>(std::clamp(input.size, 0, 4));
    // The menu is moved out of its holder when called, so this may run only once. It refers to
    // `window` and `app` by reference, so the group has to be rendered before this function
    // returns, as happens below.
    std::move(group).item([field = std::make_shared<InputMenu>(std::move(field)), &window,
                           &app](const FieldGroupContext& gcx) mutable {
      InputMenu f = std::move(*field);
      f.group_orientation = gcx.orientation();
      f.group_position = gcx.position;
      return std::move(f).render(window, app);
    });
    std::move(group).item([browse = std::make_shared<Button>(std::move(browse)), &window,
                           &app](const FieldGroupContext& gcx) mutable {
      Button b = std::move(*browse);
      b.group_orientation = gcx.orientation();
      b.group_position = gcx.position;
      return std::move(b).render(window, app);
    });
    column.child(std::move(group).render(window, app));
  } else {
    column.child(std::move(field).render(window, app));
  }
  if (input.error) {
    column.child(fw::AnyElement(fw::div()
                                    .text_size(fw::rems(0.75f))
                                    .line_height({fw::LineHeight::Unit::Rem, 1})
                                    .text_color(theme.error)
                                    .child(fw::text(*input.error))));
  }
  return fw::AnyElement(std::move(column));
}

fw::AnyElement PathInput::render(fw::Window& window, PathInputCx& cx) {
  return render_path_input_view(*this, cx, window);
}

}  // namespace vorl::components
