// Our layout against boxes a browser computed for the same HTML/CSS (tests/data/layout; regenerate
// with scripts/gen-layout-expected). Each case is a tree of divs with inline styles; the test reads
// the CSS subset our styles cover into LayoutStyle and compares every box within 0.5 px. A leaf
// with data-baseline reports that first baseline.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/testing/testdata_dir.h"
#include "framework/layout/layout_tree.h"

namespace fw::layout {
namespace {

namespace fs = std::filesystem;

// An unreadable file gives an empty string, not an error. For an expected file that means no
// boxes, which the count check in the test then reports.
std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The index e is that of the last character kept, hence the + 1: "  a b " has b = 2 and e = 4 and
// gives the three characters "a b". A string of blanks alone gives an empty one.
std::string trim(std::string_view s) {
  auto b = s.find_first_not_of(" \t\n");
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(" \t\n");
  return std::string(s.substr(b, e - b + 1));
}

std::vector<std::string> words(std::string_view s) {
  std::vector<std::string> out;
  std::istringstream in{std::string(s)};
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

// Cuts the unit off the end and reads the rest as a float: 1.5rem leaves 1.5, and 50% becomes the
// fraction 0.5 through percent(). A word without a number, other than auto, makes std::stof throw
// and so fails the test.
Length parse_length(const std::string& v) {
  if (v == "auto") return auto_length();
  auto number = [&](std::size_t suffix) { return std::stof(v.substr(0, v.size() - suffix)); };
  if (v.ends_with("rem")) return rems(number(3));
  if (v.ends_with("px")) return px(number(2));
  if (v.ends_with("%")) return percent(number(1));
  // CSS allows a length without a unit for zero alone. Another number is recorded as a failure,
  // yet still returned as px so that the rest of the case is parsed.
  float n = std::stof(v);
  if (n != 0) ADD_FAILURE() << "unitless length " << v;
  return px(n);
}

// Top, right, bottom, left from a 1–4 value shorthand.
std::array<std::string, 4> box_values(const std::string& v) {
  auto w = words(v);
  switch (w.size()) {
    case 1:
      return {w[0], w[0], w[0], w[0]};
    case 2:
      return {w[0], w[1], w[0], w[1]};
    case 3:
      // With three values left repeats right: 1px 2px 3px gives top 1, right 2, bottom 3, left 2.
      return {w[0], w[1], w[2], w[1]};
    default:
      return {w[0], w[1], w[2], w[3]};
  }
}

float border_width(const std::string& v) {
  // Scans for the width among the words of a border shorthand, so 2px solid red gives 2 wherever
  // the 2px stands; with no width at all the border counts as 0.
  for (const auto& w : words(v)) {
    if (w.ends_with("px") || w == "0") return parse_length(w).value;
  }
  return 0;
}

Align parse_align(const std::string& v) {
  if (v == "center") return Align::Center;
  if (v == "flex-start") return Align::FlexStart;
  if (v == "flex-end") return Align::FlexEnd;
  if (v == "start") return Align::Start;
  if (v == "end") return Align::End;
  if (v == "baseline") return Align::Baseline;
  // The word stretch ends here, and so does a word the chain does not list, without a failure.
  return Align::Stretch;
}

Justify parse_justify(const std::string& v) {
  if (v == "center") return Justify::Center;
  if (v == "flex-end") return Justify::FlexEnd;
  if (v == "start") return Justify::Start;
  if (v == "end") return Justify::End;
  if (v == "space-between") return Justify::SpaceBetween;
  if (v == "space-around") return Justify::SpaceAround;
  if (v == "space-evenly") return Justify::SpaceEvenly;
  return Justify::FlexStart;
}

AlignContent parse_align_content(const std::string& v) {
  if (v == "center") return AlignContent::Center;
  // AlignContent has no values of its own for start and end, so they share those of the flex
  // lines.
  if (v == "flex-start" || v == "start") return AlignContent::FlexStart;
  if (v == "flex-end" || v == "end") return AlignContent::FlexEnd;
  if (v == "space-between") return AlignContent::SpaceBetween;
  if (v == "space-around") return AlignContent::SpaceAround;
  if (v == "space-evenly") return AlignContent::SpaceEvenly;
  return AlignContent::Stretch;
}

Overflow parse_overflow(const std::string& v) {
  if (v == "hidden") return Overflow::Hidden;
  // The value auto is taken as Scroll, as layout has no separate value for it.
  if (v == "scroll" || v == "auto") return Overflow::Scroll;
  return Overflow::Visible;
}

// Declarations are applied in the order written and a later one overwrites what it names, so
// margin: 4px followed by margin-left: 8px leaves 8 on the left and 4 elsewhere. A name that no
// branch takes is a failure, so a case cannot rely on a property the test silently drops.
void apply_property(LayoutStyle& s, const std::string& name, const std::string& v) {
  auto set_box = [&](LogicalEdges& e) {
    auto b = box_values(v);
    e.top = parse_length(b[0]);
    e.right = parse_length(b[1]);
    e.bottom = parse_length(b[2]);
    e.left = parse_length(b[3]);
  };
  if (name == "display") {
    s.display = v == "flex"   ? Display::Flex
                : v == "grid" ? Display::Grid
                : v == "none" ? Display::None
                              : Display::Block;
  } else if (name == "position") {
    s.position = v == "absolute" ? Position::Absolute : Position::Relative;
  } else if (name == "direction") {
    s.direction = v == "rtl" ? Direction::Rtl : Direction::Ltr;
  } else if (name == "flex-direction") {
    s.flex_direction = v == "column"           ? FlexDirection::Column
                       : v == "row-reverse"    ? FlexDirection::RowReverse
                       : v == "column-reverse" ? FlexDirection::ColumnReverse
                                               : FlexDirection::Row;
  } else if (name == "flex-wrap") {
    s.flex_wrap = v == "wrap" ? FlexWrap::Wrap : FlexWrap::NoWrap;
  } else if (name == "flex-grow") {
    s.flex_grow = std::stof(v);
  } else if (name == "flex-shrink") {
    s.flex_shrink = std::stof(v);
  } else if (name == "flex-basis") {
    s.flex_basis = parse_length(v);
  } else if (name == "flex") {
    auto w = words(v);
    // Wants grow, shrink and basis spelled out, as in 1 1 0px; at() throws when one is left out.
    s.flex_grow = std::stof(w.at(0));
    s.flex_shrink = std::stof(w.at(1));
    s.flex_basis = parse_length(w.at(2));
  } else if (name == "align-items") {
    s.align_items = parse_align(v);
  } else if (name == "align-self") {
    s.align_self = parse_align(v);
  } else if (name == "align-content") {
    s.align_content = parse_align_content(v);
  } else if (name == "justify-content") {
    s.justify_content = parse_justify(v);
  } else if (name == "gap") {
    auto w = words(v);
    s.row_gap = parse_length(w.at(0));
    // A single value serves both gaps; with two, the row gap comes first.
    s.column_gap = parse_length(w.size() > 1 ? w[1] : w[0]);
  } else if (name == "row-gap") {
    s.row_gap = parse_length(v);
  } else if (name == "column-gap") {
    s.column_gap = parse_length(v);
  } else if (name == "width") {
    s.width = parse_length(v);
  } else if (name == "height") {
    s.height = parse_length(v);
  } else if (name == "min-width") {
    s.min_width = parse_length(v);
  } else if (name == "min-height") {
    s.min_height = parse_length(v);
  } else if (name == "max-width") {
    s.max_width = parse_length(v);
  } else if (name == "max-height") {
    s.max_height = parse_length(v);
  } else if (name == "aspect-ratio") {
    s.aspect_ratio = std::stof(v);
  } else if (name == "top") {
    s.inset.top = parse_length(v);
  } else if (name == "right") {
    s.inset.right = parse_length(v);
  } else if (name == "bottom") {
    s.inset.bottom = parse_length(v);
  } else if (name == "left") {
    s.inset.left = parse_length(v);
  } else if (name == "inset-inline-start") {
    s.inset.inline_start = parse_length(v);
  } else if (name == "inset-inline-end") {
    s.inset.inline_end = parse_length(v);
  } else if (name == "margin") {
    set_box(s.margin);
  } else if (name.starts_with("margin-")) {
    auto side = name.substr(7);
    if (side == "top") s.margin.top = parse_length(v);
    if (side == "right") s.margin.right = parse_length(v);
    if (side == "bottom") s.margin.bottom = parse_length(v);
    if (side == "left") s.margin.left = parse_length(v);
    if (side == "inline-start") s.margin.inline_start = parse_length(v);
    if (side == "inline-end") s.margin.inline_end = parse_length(v);
  } else if (name == "padding") {
    set_box(s.padding);
  } else if (name.starts_with("padding-")) {
    auto side = name.substr(8);
    if (side == "top") s.padding.top = parse_length(v);
    if (side == "right") s.padding.right = parse_length(v);
    if (side == "bottom") s.padding.bottom = parse_length(v);
    if (side == "left") s.padding.left = parse_length(v);
    if (side == "inline-start") s.padding.inline_start = parse_length(v);
    if (side == "inline-end") s.padding.inline_end = parse_length(v);
  } else if (name == "border") {
    float w = border_width(v);
    s.border = {w, w, w, w};
  } else if (name == "border-width") {
    auto b = box_values(v);
    s.border = {parse_length(b[0]).value, parse_length(b[1]).value, parse_length(b[2]).value,
                parse_length(b[3]).value};
  } else if (name == "border-top") {
    s.border.top = border_width(v);
  } else if (name == "border-right") {
    s.border.right = border_width(v);
  } else if (name == "border-bottom") {
    s.border.bottom = border_width(v);
  } else if (name == "border-left") {
    s.border.left = border_width(v);
  } else if (name == "overflow") {
    s.overflow_x = s.overflow_y = parse_overflow(v);
  } else if (name == "overflow-x") {
    s.overflow_x = parse_overflow(v);
  } else if (name == "overflow-y") {
    s.overflow_y = parse_overflow(v);
  } else if (name == "grid-template-columns") {
    // repeat(N, minmax(0, 1fr)) or repeat(N, max-content)
    auto open = v.find('(');
    auto comma = v.find(',');
    // The count lies between the first parenthesis and the first comma: in repeat(3, minmax(0,
    // 1fr)) they are at 6 and 8, so one character from 7 is read, the 3.
    s.grid_columns = static_cast<std::uint16_t>(std::stoi(v.substr(open + 1, comma - open - 1)));
    s.grid_column_sizing =
        v.find("max-content") != std::string::npos ? GridColumns::Content : GridColumns::Equal;
  } else if (name == "border-style" || name == "background" || name == "scrollbar-width") {
    // paint only
  } else {
    ADD_FAILURE() << "unknown property " << name;
  }
}

// One div of a case.
struct CaseNode {
  LayoutStyle style;
  std::vector<float> words;  // a measured leaf when not empty
  float line = 0;
  std::optional<float> baseline;  // of each line, below its top
  // Indexes into the list parse_case returns. A child is appended after its parent, so its index
  // is the larger one; layout_case builds on that.
  std::vector<std::size_t> children;
};

std::string attribute(std::string_view tag, std::string_view name) {
  auto at = tag.find(std::string(name) + "=\"");
  if (at == std::string_view::npos) return {};
  // Skips the name, the equals sign and the opening quote. A missing attribute and an empty one
  // both come back empty.
  auto start = at + name.size() + 2;
  return std::string(tag.substr(start, tag.find('"', start) - start));
}

std::vector<CaseNode> parse_case(const std::string& html) {
  std::vector<CaseNode> nodes;
  // The stack of divs not yet closed, by index, since growing the node list may move the nodes.
  // Its top is the parent of the next div, so the list comes out in document order with parents
  // before children, and the tags must balance.
  std::vector<std::size_t> open;
  std::size_t pos = 0;
  while ((pos = html.find('<', pos)) != std::string::npos) {
    auto end = html.find('>', pos);
    std::string_view tag(html.data() + pos, end - pos + 1);
    pos = end + 1;
    if (tag.starts_with("</div")) {
      open.pop_back();
      continue;
    }
    if (!tag.starts_with("<div")) continue;
    CaseNode node;
    std::istringstream decls(attribute(tag, "style"));
    std::string decl;
    while (std::getline(decls, decl, ';')) {
      auto colon = decl.find(':');
      if (colon == std::string::npos) continue;
      apply_property(node.style, trim(decl.substr(0, colon)), trim(decl.substr(colon + 1)));
    }
    for (const auto& w : words(attribute(tag, "data-words"))) node.words.push_back(std::stof(w));
    // A div with words needs data-line as well: stof throws on the empty string a missing
    // attribute gives.
    if (!node.words.empty()) node.line = std::stof(attribute(tag, "data-line"));
    if (auto b = attribute(tag, "data-baseline"); !b.empty()) node.baseline = std::stof(b);
    nodes.push_back(std::move(node));
    if (!open.empty()) nodes[open.back()].children.push_back(nodes.size() - 1);
    open.push_back(nodes.size() - 1);
  }
  return nodes;
}

// Unbreakable boxes laid out in lines, breaking between boxes.
Size measure_words(const std::vector<float>& ws, float line, KnownSize known, AvailableSize avail) {
  float limit = known.width                                            ? *known.width
                : avail.width.kind == AvailableSpace::Kind::Definite   ? avail.width.value
                : avail.width.kind == AvailableSpace::Kind::MinContent ? 0.0f
                                                                       : kNoMax;
  float widest = 0, current = 0;
  int lines = 1;
  for (std::size_t i = 0; i < ws.size(); ++i) {
    // The first box stays on the first line however wide it is. Boxes 30, 40 and 50 in a limit of
    // 80 make lines of 70 and 50, so widest is 70; with a limit of 0 each gets its own line and
    // widest is 50.
    if (i > 0 && current + ws[i] > limit) {
      ++lines;
      current = 0;
    }
    current += ws[i];
    widest = std::max(widest, current);
  }
  // A width given from outside is returned as it is, even when the boxes are narrower or overflow
  // it.
  return {known.width.value_or(widest), line * static_cast<float>(lines)};
}

std::vector<Bounds> layout_case(const std::vector<CaseNode>& nodes) {
  LayoutTree tree;
  std::vector<NodeId> ids(nodes.size());
  // Runs backwards so that the children's ids exist when their parent is made, as new_node takes
  // finished children. The decrement inside the test lets an unsigned index reach 0 and stop.
  for (std::size_t i = nodes.size(); i-- > 0;) {
    const auto& n = nodes[i];
    if (!n.words.empty()) {
      // The closure holds its own copies of the words, so measuring does not depend on the node
      // list.
      ids[i] = tree.new_leaf(n.style, [ws = n.words, line = n.line, baseline = n.baseline](
                                          KnownSize k, AvailableSize a) {
        return Measured{measure_words(ws, line, k, a), baseline};
      });
    } else {
      std::vector<NodeId> kids;
      for (auto c : n.children) kids.push_back(ids[c]);
      ids[i] = tree.new_node(n.style, kids);
    }
  }
  tree.compute(ids[0], {AvailableSpace::definite(1200), AvailableSpace::definite(1000)});
  std::vector<Bounds> out(nodes.size());
  std::vector<Point> origin(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const auto& l = tree.layout(ids[i]);
    // Layout locations are relative to the parent, while the boxes returned are absolute. A parent
    // at 10,20 with a child located at 5,5 puts the child at 15,25; parents come first in the
    // list, so origin[i] is set when it is read.
    out[i] = {origin[i] + l.location, l.size};
    for (auto c : nodes[i].children) origin[c] = out[i].origin;
  }
  return out;
}

// Takes four numbers per box and stops at the first thing that is not a number, so a damaged file
// shows up as too few boxes.
std::vector<Bounds> read_expected(const fs::path& path) {
  std::vector<Bounds> out;
  std::istringstream in(read_file(path));
  Bounds b;
  while (in >> b.origin.x >> b.origin.y >> b.size.width >> b.size.height) out.push_back(b);
  return out;
}

TEST(LayoutCases, AgreeWithTheBrowserWithinHalfAPixel) {
  fs::path dir = fs::path(VELPRA_TESTDATA_DIR) / "layout";
  int cases = 0;
  for (const auto& entry : fs::directory_iterator(dir / "cases")) {
    auto name = entry.path().stem().string();
    SCOPED_TRACE(name);
    auto nodes = parse_case(read_file(entry.path()));
    auto expected = read_expected(dir / "expected" / (name + ".txt"));
    // ASSERT leaves the test at once, since comparing by index makes no sense when the counts
    // differ.
    ASSERT_EQ(nodes.size(), expected.size());
    auto actual = layout_case(nodes);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      // Boxes hidden by display none are not compared; the browser reports zeros for them too.
      const auto& e = expected[i];
      const auto& a = actual[i];
      bool close = std::abs(e.origin.x - a.origin.x) <= 0.5f &&
                   std::abs(e.origin.y - a.origin.y) <= 0.5f &&
                   std::abs(e.size.width - a.size.width) <= 0.5f &&
                   std::abs(e.size.height - a.size.height) <= 0.5f;
      // A hidden div has a zero size here but inherits its parent's absolute origin, say 100,50,
      // where the expected file has 0,0. The position compare would fail then, so an expected box
      // of zeros asks for no more than a zero size from us.
      bool hidden = e.size.width == 0 && e.size.height == 0 && e.origin.x == 0 && e.origin.y == 0 &&
                    a.size.width == 0 && a.size.height == 0;
      EXPECT_TRUE(close || hidden)
          << "div #" << i << ": expected " << e.origin.x << " " << e.origin.y << " " << e.size.width
          << " " << e.size.height << ", got " << a.origin.x << " " << a.origin.y << " "
          << a.size.width << " " << a.size.height;
    }
    ++cases;
  }
  // Guards against a directory that lost its cases, with which the loop would compare little or
  // nothing and pass.
  EXPECT_GE(cases, 60);
}

}  // namespace
}  // namespace fw::layout
