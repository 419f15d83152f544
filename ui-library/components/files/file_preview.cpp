/*
 * Draws one directory entry as a tile, card, row or pane, and keeps the texts that cards and panes
 * show. Rendering works out the kind, icon and theme colours first, then asks for the text if the
 * layout shows one, then builds the layout. The texts live in an app global, each in its own slot:
 * the first ask starts a read and returns nothing, and when the read ends the slot notifies the
 * windows that depend on it, so the next frame finds the text. A recent list bounds how many slots
 * are kept. Until a text arrives, or if its read fails, the icon stands in.
 */
#include "ui-library/components/files/file_preview.h"

#include <algorithm>
#include <array>
#include <deque>
#include <map>
#include <utility>
#include <vector>

#include "base/text/utf8.h"
#include "framework/element/div.h"
#include "framework/element/text.h"
#include "ui-library/components/files/explorer/file_icons.h"
#include "ui-library/components/files/file_image.h"
#include "ui-library/components/files/filters.h"
#include "ui-library/components/files/fs/paths.h"
#include "ui-library/components/files/preview.h"
#include "ui-library/components/icon.h"
#include "ui-library/theme/design.h"

namespace vorl::components {

namespace {

// What a loaded content is kept under: the file system by identity, the path component by
// component, and the entry's size and modification time.
struct TextPreviewSource {
  // Only compared as an address and never read through; the key does not keep the file system
  // alive.
  const FileSystem* fs = nullptr;
  std::filesystem::path path;
  std::uint64_t size = 0;
  // Two entries without a time compare equal here, so then only the size tells a changed file from
  // the old one.
  std::optional<std::int64_t> modified;
  // Gives std::map its order, member by member as declared; a new member becomes part of the key
  // by itself.
  auto operator<=>(const TextPreviewSource&) const = default;
  bool operator==(const TextPreviewSource&) const = default;
};

TextPreviewSource text_preview_source(const FileSystem* fs, const DirEntry& entry) {
  return {fs, entry.path, entry.size, entry.modified_ns};
}

template <class T>
struct PreviewSlot {
  // Empty means still loading, while a set outer with an empty inner means the load ended without
  // a value. Keeping the two apart records that a failed load is finished.
  std::optional<std::optional<T>> result;  // outer: loaded; inner: what the load gave
  // Held by the slot, so the running load has an owner for as long as the slot exists.
  fw::Task<void> task;
  std::uint64_t identity = 0;
};

template <class T>
struct PreviewBooks {
  // Holds the same keys as the recent list whenever preview_slot returns; both must change
  // together.
  std::map<TextPreviewSource, fw::Entity<PreviewSlot<T>>> slots;
  std::deque<TextPreviewSource> recent;
  // Runs parallel to recent: element i is the path of key i, newest first. One path can appear
  // twice if the file was read before and after a change.
  std::vector<std::filesystem::path> recent_paths;
  std::uint64_t next_identity = 1;
};

using SharedPreviewText = std::shared_ptr<const std::string>;
// App globals are found by type, so a type of its own gives the text previews a store of their
// own.
struct TextPreviewBooks : PreviewBooks<SharedPreviewText> {};

// The slot of `entry` in `books`, made and its read started on first ask; the entry moves to the
// front of the recent list and what falls off past `keep` is forgotten.
template <class T, class Books, class Read>
const fw::Entity<PreviewSlot<T>>& preview_slot(Books& books, const std::shared_ptr<FileSystem>& fs,
                                               const DirEntry& entry, std::size_t keep,
                                               fw::App& app, Read read) {
  const TextPreviewSource key = text_preview_source(fs.get(), entry);
  auto found = books.slots.find(key);
  if (found == books.slots.end()) {
    auto slot = app.new_entity<PreviewSlot<T>>(PreviewSlot<T>{});
    auto job = read(fs, entry);
    const std::uint64_t identity = books.next_identity++;
    slot.update(app, [&](PreviewSlot<T>& s, fw::Context<PreviewSlot<T>>& cx) {
      s.identity = identity;
      // The load gets only a weak handle. If the slot is evicted while the read runs, the update
      // finds no slot, and the result is dropped on purpose.
      s.task = cx.spawn([job = std::move(job)](fw::WeakEntity<PreviewSlot<T>> weak,
                                               fw::AsyncApp async) mutable -> fw::Task<void> {
        std::optional<T> value = co_await std::move(job);
        static_cast<void>(weak.update(async, [&](PreviewSlot<T>& done, fw::Context<PreviewSlot<T>>& c) {
          done.result = std::move(value);
          // Redraws the windows that registered through depend_on; without it a finished text
          // would wait for some other redraw.
          c.notify();
        }));
      });
    });
    found = books.slots.emplace(key, std::move(slot)).first;
  }
  // An entry shown frame after frame is already at the front, and then nothing moves.
  if (books.recent.empty() || books.recent.front() != key) {
    auto at = std::ranges::find(books.recent, key);
    if (at != books.recent.end()) {
      // The index is taken from the iterator before recent.erase invalidates it, so the path has
      // to go first.
      books.recent_paths.erase(books.recent_paths.begin() + (at - books.recent.begin()));
      books.recent.erase(at);
    }
    books.recent.push_front(key);
    books.recent_paths.insert(books.recent_paths.begin(), entry.path);
    // With keep at 2 and keys C, B, A from the front, A goes from all three containers. The key
    // just asked for is at the front, so it survives as long as keep is at least 1, and erasing
    // other map entries leaves the found iterator valid.
    while (books.recent.size() > keep) {
      books.slots.erase(books.recent.back());
      books.recent.pop_back();
      books.recent_paths.pop_back();
    }
  }
  return found->second;
}

fw::Task<std::optional<SharedPreviewText>> read_text_preview(FsTask<std::string> read) {
  auto text = co_await load_preview_text(std::move(read));
  if (!text) co_return std::nullopt;
  // Shared and const, so each frame passes the text on without copying it.
  co_return std::make_shared<const std::string>(std::move(*text));
}

fw::AnyElement preview_icon(std::string_view name, float px, fw::Hsla color, fw::Window& window,
                            fw::App& app) {
  return Icon(std::string(name)).size(px).color(color).render(window, app);
}

fw::AnyElement preview_line(std::string text, float rem, float line_rem, fw::Hsla color,
                            std::uint16_t weight = 400) {
  return fw::AnyElement(fw::div()
                            .text_size(fw::rems(rem))
                            .line_height({fw::LineHeight::Unit::Rem, line_rem})
                            .text_color(color)
                            .font_weight(weight)
                            .child(fw::AnyElement(fw::text(std::move(text)))));
}

// Rows of the text, at most the preview's line limit.
fw::Div preview_text_rows(const std::string& text, fw::Div block) {
  // The reader keeps its place between calls: each call gives the next row, and an empty result
  // ends the loop.
  TextPreviewLines lines(kPreviewLineLimit, text);
  while (auto row = render_text_preview_lines(lines)) block.child(std::move(*row));
  return block;
}

}  // namespace

PreviewDimensions preview_dimensions(PreviewSize size) {
  static constexpr std::array<PreviewDimensions, 5> kTable = {{
      {16, 24, 112, 32},
      {20, 28, 136, 48},
      {24, 32, 160, 64},
      {32, 36, 192, 96},
      {40, 40, 224, 128},
  }};
  // The rows follow the numeric values of the enum, so the two must keep the same order. A value
  // past the table, such as 7, reads row 4.
  return kTable[std::min<std::size_t>(static_cast<std::size_t>(size), 4)];
}

// "notes.txt" gives "TXT" and its size, "archive.tar.gz" gives "GZ" and its size, and ".profile"
// gives the size alone.
std::string preview_kind_line(const DirEntry& entry) {
  if (entry.kind == EntryKind::Dir) return "Folder";
  // An entry listed before it was examined has no size to show yet.
  const std::string size = entry.detailed ? format_file_size(entry.size) : std::string();
  const std::string_view name = entry.name;
  const std::size_t dot = name.rfind('.');
  if (name == ".." || dot == std::string_view::npos || dot == 0) return size;
  const std::string_view extension = name.substr(dot + 1);
  // File names may hold arbitrary bytes; an extension that is not valid UTF-8 is left out of the
  // line.
  if (!velpra::text::is_valid_utf8(extension)) return size;
  std::string upper(extension);
  for (char& c : upper) {
    // Only ASCII letters change. The bytes of longer UTF-8 sequences stay as they are, so the
    // extension remains valid.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return size.empty() ? upper : upper + " · " + size;
}

// Meant to be called while rendering, on every frame that shows the text, since each call also
// renews the entry's place in the recent list.
std::optional<std::shared_ptr<const std::string>> use_text_preview(
    const std::shared_ptr<FileSystem>& fs, const DirEntry& entry, fw::Window& window,
    fw::App& app) {
  auto& books = app.global_or_default<TextPreviewBooks>();
  const auto& slot = preview_slot<SharedPreviewText>(
      books, fs, entry, kRecentTextPreviews, app,
      [](const std::shared_ptr<FileSystem>& f, const DirEntry& e) {
        return read_text_preview(f->read_limited(e.path, kTextPreviewBytes));
      });
  // Registered even when the text is not there yet, because that is when the window needs to hear
  // of the change.
  window.depend_on(slot.id());
  const auto& s = slot.read(app);
  // Loading and failed look the same to the caller, which draws the icon for both.
  if (!s.result || !*s.result) return std::nullopt;
  return **s.result;
}

// Returns a copy, newest first, and an empty list if no text has been asked for yet.
std::vector<std::filesystem::path> recent_text_preview_paths(fw::App& app) {
  const auto* books = app.try_global<TextPreviewBooks>();
  return books ? books->recent_paths : std::vector<std::filesystem::path>{};
}

fw::AnyElement FilePreview::render(fw::Window& window, fw::App& app) && {
  const auto provider = fs ? fs : global_file_system(app);
  // The preview's own setting wins, then the app-wide one, then false.
  const bool plain = plain_icons ? *plain_icons
                     : app.try_global<PlainFileIcons>() != nullptr
                         ? app.try_global<PlainFileIcons>()->value
                         : false;
  const PreviewDimensions dims = preview_dimensions(size);
  const PreviewKind kind = preview_kind(entry);
  const std::string icon(file_icon_for_name(plain, entry.name, entry.kind, false));
  const std::string kind_line = preview_kind_line(entry);
  const auto& theme = theme::current_resolved_theme(app);
  // Used by tile, card and row; the pane draws the plain line colour whether selected or not.
  const fw::Hsla border = selected ? theme.primary : theme.line;

  std::optional<SharedPreviewText> text;
  // Tiles and rows show no text, so they start no read and push nothing out of the recent list. An
  // empty file is skipped too and gets its icon.
  const bool wants_text = layout == FilePreviewLayout::Card || layout == FilePreviewLayout::Pane;
  if (kind == PreviewKind::Text && entry.size > 0 && wants_text)
    text = use_text_preview(provider, entry, window, app);
  const FileThumbnail thumb{
      // A picture is read once its entry is examined: its size and time key what is loaded.
      .is_image = kind == PreviewKind::Image && entry.detailed,
      .image_placeholder = {icon, theme.text_muted},
      .image_placeholder_size = dims.icon,
      .provider = provider,
      .entry = entry,
      .text = text ? *text : nullptr,
      .font_family = theme.mono_font,
      .text_color = theme.text_muted,
      .background = theme.surface_subtle,
      .icon = {icon, theme.text_muted},
      .icon_size = dims.icon,
  };

  fw::Div outer = fw::div().id(id);
  // A clickable card or row shows it is under the pointer.
  const auto hover_fill = [&] {
    if (!on_click) return;
    fw::StyleRefinement hover;
    // Half of the theme colour's own alpha: 1 becomes 0.5.
    hover.background = fw::with_alpha(theme.surface_subtle, theme.surface_subtle.a * 0.5f);
    std::move(outer).hover(std::move(hover));
  };
  if (on_click) {
    std::move(outer)
                .on_click([click = on_click](const fw::ClickEvent& e, fw::Window& w, fw::App& a) {
                  (*click)(e, w, a);
                })
                .cursor(theme.arrow_cursor ? fw::Cursor::Arrow : fw::Cursor::PointingHand);
  }

  switch (layout) {
    case FilePreviewLayout::Tile:
      // The 1 px border on both sides is taken off, so an edge of 96 leaves a thumbnail of 94.
      return fw::AnyElement(
          std::move(outer)
              .flex_none()
              .w(fw::px(dims.tile_edge))
              .h(fw::px(dims.tile_edge))
              .flex()
              .items_center()
              .justify_center()
              .border(1)
              .border_color(border)
              .rounded(8)
              .child(render_image_preview(thumb, dims.tile_edge - 2, dims.tile_edge - 2, false,
                                          ThumbnailCorners::Normal, window, app)));
    case FilePreviewLayout::Card: {
      hover_fill();
      // Inside the two borders the picture is 4:3: a card 160 wide gives 158 × 118.5. Its corners
      // stay square because the card itself rounds and clips.
      const float inner = dims.card_width - 2;
      return fw::AnyElement(
          std::move(outer)
              .flex_none()
              .flex()
              .flex_col()
              .w(fw::px(dims.card_width))
              .bg(theme.surface)
              .border(1)
              .border_color(border)
              .rounded(8)
              .overflow_hidden()
              .child(fw::AnyElement(fw::div().border_b(1).border_color(theme.line).child(
                  render_image_preview(thumb, inner, inner * 0.75f, true,
                                       ThumbnailCorners::Square, window, app))))
              .child(fw::AnyElement(
                  fw::div()
                      .py(fw::rems(0.5f))
                      .px_(fw::rems(0.75f))
                      .child(preview_line(display_text(entry.name), 0.875f, 1.25f, theme.text_body, 500))
                      .child(preview_line(kind_line, 0.75f, 1, theme.text_muted)))));
    }
    case FilePreviewLayout::Row:
      hover_fill();
      // The zero minimum width on the text column lets it shrink below the width of a long name
      // instead of widening the row.
      return fw::AnyElement(
          std::move(outer)
              .w_full()
              .flex()
              .items_center()
              .py(fw::px(6))
              .px_(fw::px(10))
              .gap(fw::px(6))
              .rounded(6)
              .border(1)
              .border_color(border)
              .text_size(fw::rems(0.75f))
              .line_height({fw::LineHeight::Unit::Rem, 1})
              .child(render_image_preview(thumb, dims.row_thumbnail, dims.row_thumbnail, false,
                                          ThumbnailCorners::Small, window, app))
              .child(fw::AnyElement(fw::div()
                                        .flex()
                                        .flex_col()
                                        .min_w(fw::px(0))
                                        .child(preview_line(display_text(entry.name), 0.75f, 1, theme.text_body))
                                        .child(preview_line(kind_line, 0.75f, 1,
                                                            theme.text_muted)))));
    // The other layouts have returned by now, so the code below the switch builds the pane.
    case FilePreviewLayout::Pane:
      break;
  }

  std::move(outer)
              .size_full()
              .relative()
              .border(1)
              .border_color(theme.line)
              .rounded(8)
              .bg(theme.surface)
              .overflow_hidden();
  // An unexamined picture is not marked as an image yet and falls through to the icon. Contain
  // shows the whole picture where tiles crop it, decoded at the size the caller set in
  // preview_size.
  if (thumb.is_image) {
    return fw::AnyElement(std::move(outer).child(fw::AnyElement(
        fw::div().absolute().inset(fw::rems(1)).child(render_image_element(
            thumb.image_placeholder, dims.icon, provider, entry, preview_size.width,
            preview_size.height, fw::ObjectFit::Contain)))));
  }
  if (text) {
    return fw::AnyElement(std::move(outer).child(fw::AnyElement(
        preview_text_rows(**text, fw::div()
                                      .size_full()
                                      .p(fw::rems(1))
                                      .overflow_hidden()
                                      .font_family(theme.mono_font)
                                      .text_size(fw::rems(0.75f))
                                      .line_height({fw::LineHeight::Unit::Rem, 1})
                                      .text_color(theme.text_body)))));
  }
  // Reached by folders, by files of other kinds, by pictures not yet examined, and by texts that
  // are empty, still loading or unreadable. A text that arrives later replaces this on the redraw
  // its slot causes.
  return fw::AnyElement(
      std::move(outer).child(fw::AnyElement(fw::div()
                                                .size_full()
                                                .flex()
                                                .flex_col()
                                                .items_center()
                                                .justify_center()
                                                .gap(fw::rems(0.5f))
                                                .child(preview_icon(icon, 48, theme.text_muted,
                                                                    window, app))
                                                .child(preview_line(display_text(entry.name), 0.875f, 1.25f,
                                                                    theme.text_body, 500))
                                                .child(preview_line(kind_line, 0.75f, 1,
                                                                    theme.text_muted)))));
}

}  // namespace vorl::components
