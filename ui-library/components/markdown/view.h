#pragma once
// `Markdown`: one markdown document drawn as native, selectable elements. The view keeps its parse
// (re-parsed only when the text changes, incrementally when it grows at its end), its focus handle
// and the document's selection as element state, so re-rendering is cheap and a selection survives
// re-renders. It does not scroll by itself: callers put it into a scrolling container.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/element/element.h"
#include "framework/window/focus.h"
#include "framework/window/view.h"
#include "ui-library/components/layout/helpers.h"
#include "ui-library/components/markdown/keymap.h"
#include "ui-library/components/markdown/parse.h"
#include "ui-library/components/markdown/text.h"

namespace fw {
class App;
}

namespace vorl::components {

// At most this much text is parsed (cut at the last line feed before it); the document then ends
// with `kMarkdownTooLongText`. The parse runs on the UI thread.
inline constexpr std::size_t kMarkdownSizeLimit = 4u << 20;
inline constexpr const char* kMarkdownTooLongText = "The rest of this text is too long to show.";

// What is parsed of `source`: all of it, or, when longer than `limit`, what comes up to the last
// line feed within the limit (`cut` tells which).
std::string_view markdown_parsed_text(std::string_view source, std::size_t limit, bool* cut);

inline constexpr const char* kMarkdownKeyContext = "VorlMarkdown";
inline constexpr const char* kCopySelectionAction = "vorl_markdown::CopySelection";
inline constexpr const char* kSelectAllTextAction = "vorl_markdown::SelectAllText";

// What a view remembers of its last layout. Only the blocks near the visible part are laid out;
// the others stand in as space of their last measured height (with their top margin), or of a
// height estimated from their text and the width until they are first laid out.
struct MarkdownLayoutMemo {
  // Where a block's text elements and element ids started and how many it took when last built.
  // A block left out whose starts still hold is not built again: its texts keep their places in
  // the selection's registry.
  struct Built {
    std::size_t text_start = SIZE_MAX, text_count = 0, id_start = 0, id_count = 0;
  };
  std::vector<Built> built;
  std::vector<float> heights;  // per top-level block; 0 until measured
  // Per block, its estimated height at `estimated_width` (below 0: not yet estimated).
  std::vector<float> estimates;
  float estimated_width = -1;
  // Per block, the height it was given in the last render, and what the space of the blocks left
  // out above is longer (or shorter) than their heights, so blocks measured above the view did
  // not move what is in it.
  std::vector<float> used_heights;
  float above_shift = 0;
  // Per block, its top margin (collapsed with the bottom margin before it), as of the parse
  // generation `margins_generation`: a render of a long document reads them instead of asking
  // every block again.
  std::vector<float> top_margins;
  std::uint64_t margins_generation = 0;
  // Per block, whether its texts may be placed (it was near in a render since they were last
  // marked as not placed); a block far from the view need not go over its texts every render.
  std::vector<bool> maybe_placed;
  float top = 0;               // the document's top in the window, last frame
  float width = 0;             // 0 until laid out once
  float built_from = 0, built_to = 0;  // the document's y range whose blocks were laid out
  bool space_before = false, space_after = false;  // blocks were left out above / below
  // Per block, its window origin in the last prepaint (the anchor its texts move with), and,
  // once built and measured, the view that draws it (a scroll step or a change elsewhere replays
  // it instead of building and laying it out again) with the top margin it was built with.
  std::vector<std::shared_ptr<fw::Point>> origins;
  std::vector<std::optional<fw::AnyView>> views;
  std::vector<float> view_tops;
};

// The document's y range to lay out: a screen above and below the visible part.
struct MarkdownBlockRange {
  float from = 0, to = 0;
};
MarkdownBlockRange markdown_layout_range(float top, float viewport_height);

// The height a block is given before it has been laid out (its top margin not included).
float estimate_block_height(const Node& node, float width);

class CodeRunsCache;
struct MarkdownBlockEnv;

// What a view keeps between renders.
struct MarkdownViewState {
  MarkdownState parse;
  bool cut = false;  // the text was longer than the limit
  fw::FocusHandle focus_handle;
  SharedSelection selection = std::make_shared<TextSelection>();
  std::shared_ptr<MarkdownLayoutMemo> layout = std::make_shared<MarkdownLayoutMemo>();
  std::shared_ptr<CodeRunsCache> code_runs;
  std::shared_ptr<MarkdownBlockEnv> block_env;  // what the block views build from
};

struct Markdown {
  fw::ElementId id;
  std::shared_ptr<const std::string> source;  // none: no text
  std::shared_ptr<const LinkHandler> on_link_click;  // none: the default handler
  std::shared_ptr<ScrollspyPositions> scroll_spy;
  bool outer_spacing = false;

  Markdown(fw::ElementId element_id, std::string text)
      : id(std::move(element_id)), source(std::make_shared<const std::string>(std::move(text))) {}
  // A text the caller keeps: a render reads it where it is instead of taking a copy of it.
  Markdown(fw::ElementId element_id, std::shared_ptr<const std::string> text)
      : id(std::move(element_id)), source(std::move(text)) {}
  Markdown&& with_link_handler(LinkHandler handler) && {
    on_link_click = std::make_shared<const LinkHandler>(std::move(handler));
    return std::move(*this);
  }
  Markdown&& with_scroll_spy(std::shared_ptr<ScrollspyPositions> spy) && {
    return (scroll_spy = std::move(spy), std::move(*this));
  }
  Markdown&& with_outer_spacing(bool on) && { return (outer_spacing = on, std::move(*this)); }

  fw::AnyElement render(fw::Window& window, fw::App& app) &&;
};

// The default link handler: "http://", "https://" and "mailto:" links (byte-exact) go to the
// platform's URL opener; any other link does nothing.
void open_markdown_link(const std::string& url, fw::Window& window, fw::App& app);

}  // namespace vorl::components
