#pragma once
// The record every renderer of one markdown document reads (rebuilt at each render of the view),
// the vertical space each block asks for, and the text builder that turns a block's inline content
// into a selectable text element with its runs, chips, inline icons and code spacing.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/element/element_id.h"
#include "framework/scene/scene.h"
#include "framework/text/text_system.h"
#include "ui-library/components/layout/helpers.h"
#include "ui-library/components/markdown/document.h"
#include "ui-library/components/markdown/text.h"
#include "ui-library/components/syntax/highlight.h"
#include "ui-library/theme/design.h"

namespace vorl::components {

// Code is set in the theme's mono family, then these (a proportional fallback would misalign it).
inline constexpr const char* kMonoFallbacks[] = {"DejaVu Sans Mono", "monospace"};

// The highlighted runs of a view's code blocks by palette, language and code, kept between its
// renders: a render that does not change a block's code does not scan it again. Kept as compact
// runs; their styles are filled in for each block built.
class CodeRunsCache {
 public:
  std::vector<fw::HighlightRun> runs(std::string_view language, const std::string& code,
                                     const SyntaxPalette& palette, bool dark);
  // Forgets the entries the render that just ended did not ask for.
  void end_render();

 private:
  std::unordered_map<std::string, HighlightedCode> current_, previous_;
};

struct ProseContext {
  fw::Hsla selection_color, code_background, code_border, link_color;
  theme::ResolvedTheme theme;  // its colour roles are the document's colours
  SyntaxPalette syntax_palette{};
  LinkHandler on_link_click;
  std::size_t text_block_counter = 0;
  std::size_t element_id_counter = 0;
  std::shared_ptr<ScrollspyPositions> scroll_spy;
  fw::TextSystem* text_system = nullptr;
  fw::Font medium_font;
  float space_ratio = 0.25f;
  SharedSelection selection;
  std::string mono_family;
  fw::ElementId id_prefix{"markdown"};
  float text_size = 16, code_size = 14, code_line_height = 20, code_weight = 500;
  std::uint8_t icon_set = 0;
  bool dark = false;
  fw::App* app = nullptr;  // for icon look-ups
  std::shared_ptr<CodeRunsCache> code_runs;  // none: every render highlights afresh
  std::shared_ptr<const fw::Point> block_origin;  // of the top-level block being built
};

// The context of one render: colours and fonts from `theme`, both counters at 0.
ProseContext make_prose_context(const theme::ResolvedTheme& theme, fw::TextSystem* text_system,
                                SharedSelection selection, fw::ElementId id_prefix,
                                LinkHandler on_link_click,
                                std::shared_ptr<ScrollspyPositions> scroll_spy);

// The no-break space's advance in the sans family at 100 px, over 100 (at least 0.05); 0.25 when
// it cannot be measured.
float measure_space_ratio(fw::TextSystem* text_system, const std::string& sans_family);

struct BlockMargins {
  float top = 0, bottom = 0;
  friend bool operator==(const BlockMargins&, const BlockMargins&) = default;
};
BlockMargins block_margins(const Node& node, bool tight);

// A run over a no-break space that makes it exactly `width` px wide.
fw::RunScript spacer_script(const ProseContext& cx, float width);

// Merges `patch` into the sorted runs over start..end (splitting the run that holds the range,
// or inserting a new run).
void apply_run_style(std::vector<fw::HighlightRun>& runs, std::size_t start, std::size_t end,
                     const fw::HighlightRun& patch);

// The text element of one block's inline content; takes the next block index.
SelectableText build_text_element(ProseContext& cx, const RichText& text, std::uint8_t align);


}  // namespace vorl::components
