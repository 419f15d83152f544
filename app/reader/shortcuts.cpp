/*
 * Keeps the shortcut descriptions in one constant table, which is both handed out as a span and
 * turned into the drawn list, so the two agree in content and order. The rows hold only views into
 * constant arrays and own no text. Nothing here binds a key: changing a row changes what is shown,
 * not what a key does. The label for signed percentages stands apart from the table.
 */
#include "app/reader/shortcuts.h"

#include <fmt/core.h>

#include <array>

#include "framework/element/div.h"
#include "framework/element/text.h"
#include "ui-library/components/action/kbd.h"

namespace velpra::ui::reader {
namespace {

using Keys = std::span<const std::string_view>;

// Each row's span points into one of these arrays, so they must outlive the table; at namespace
// scope they last for the whole run. Two rows may share an array, as the two Space rows do.
constexpr std::string_view kLeftRight[] = {"←", "→"};
constexpr std::string_view kUpDown[] = {"↑", "↓"};
constexpr std::string_view kSpace[] = {"Space"};
constexpr std::string_view kHomeEnd[] = {"Home", "End"};
constexpr std::string_view kBrackets[] = {"[", "]"};
constexpr std::string_view kCommaPeriod[] = {",", "."};
constexpr std::string_view kEnter[] = {"Enter"};
constexpr std::string_view kA[] = {"A"};
constexpr std::string_view kL[] = {"L"};
constexpr std::string_view kF[] = {"F"};
constexpr std::string_view kQ[] = {"Q"};
constexpr std::string_view kX[] = {"X"};
constexpr std::string_view kD[] = {"D"};
constexpr std::string_view kMinusEquals[] = {"-", "="};
constexpr std::string_view kZero[] = {"0"};
constexpr std::string_view kW[] = {"W"};
constexpr std::string_view kS[] = {"S"};
constexpr std::string_view kN[] = {"N"};
constexpr std::string_view kJ[] = {"J"};
constexpr std::string_view kG[] = {"G"};
constexpr std::string_view kO[] = {"O"};
constexpr std::string_view kR[] = {"R"};
constexpr std::string_view kB[] = {"B"};
constexpr std::string_view kZ[] = {"Z"};
constexpr std::string_view kF11[] = {"F11"};
constexpr std::string_view kH[] = {"H"};
constexpr std::string_view kDoubleClick[] = {"Double-click"};
constexpr std::string_view kQuestion[] = {"?"};
constexpr std::string_view kEsc[] = {"Esc"};

// The count is part of the type: an entry too many does not compile, but one too few leaves a
// blank row at the end. Change the number together with the rows. The order matters too, since
// callers see rows by position.
constexpr std::array<ReaderShortcut, 31> kShortcuts{{
    {Keys(kLeftRight), "Previous or next page"},
    {Keys(kUpDown), "Scroll"},
    {Keys(kSpace), "Scroll down, then turn"},
    {Keys(kHomeEnd), "First or last page"},
    {Keys(kBrackets), "Previous or next chapter"},
    {Keys(kCommaPeriod), "Previous or next volume"},
    {Keys(kEnter), "Next chapter, while its card shows"},
    {Keys(kA), "Auto-scroll the strip"},
    {Keys(kSpace), "Pause auto-scroll, while it runs"},
    {Keys(kUpDown), "Auto-scroll slower or faster, while it runs"},
    {Keys(kL), "Cycle the layout"},
    {Keys(kF), "Cycle the page size"},
    {Keys(kQ), "Cycle pages per view"},
    {Keys(kX), "Shift double pages by one"},
    {Keys(kD), "Switch the direction"},
    {Keys(kMinusEquals), "Zoom out or in"},
    {Keys(kZero), "Reset the zoom"},
    {Keys(kW), "Night filters on or off"},
    {Keys(kS), "Show or hide the page rail"},
    {Keys(kN), "Keep the controls shown"},
    {Keys(kJ), "Go to a page"},
    {Keys(kG), "All pages at a glance"},
    {Keys(kO), "Reader settings"},
    {Keys(kR), "Copy a link to this page"},
    {Keys(kB), "Bookmark this page"},
    {Keys(kZ), "Distraction-free reading"},
    {Keys(kF11), "Fullscreen"},
    {Keys(kH), "Hide everything"},
    {Keys(kDoubleClick), "Zoom in on a spot, or back out"},
    {Keys(kQuestion), "Show these shortcuts"},
    {Keys(kEsc), "Close the reader"},
}};

}  // namespace

// The span refers to static storage, so callers may keep it and need not copy the rows.
std::span<const ReaderShortcut> reader_shortcuts() { return kShortcuts; }

fw::AnyElement shortcut_list(fw::Hsla description_color) {
  auto list = fw::div().flex().flex_wrap().gap_x(fw::rems(2.5f)).gap_y(fw::rems(0.5f));
  for (const ReaderShortcut& row : kShortcuts) {
    // The caps keep their natural width, so a long description has to give way rather than the
    // keys.
    auto keys = fw::div().flex().flex_none().gap(fw::rems(0.25f));
    for (std::string_view key : row.keys) {
      keys.child(vorl::components::Kbd(std::string(key)));
    }
    // The fixed width lines the rows up in columns once they wrap. With 16 px to the rem, a row
    // and its gap take 300 + 40 = 340 px. Within a row the free space goes between the description
    // and the caps, which puts the caps at the right edge.
    list.child(fw::div()
                   .flex()
                   .w(fw::px(300))
                   .items_center()
                   .justify_between()
                   .gap(fw::rems(1))
                   .child(fw::div()
                              .text_size(fw::rems(0.875f))
                              .line_height({fw::LineHeight::Unit::Rem, 1.25f})
                              .text_color(description_color)
                              .child(fw::text(std::string(row.description))))
                   .child(std::move(keys)));
  }
  return list;
}

std::string percent_label(std::int8_t value) {
  if (value == 0) return "Normal";
  // Only the plus sign has to be added, as a negative number brings its own minus: 15 gives "+15%"
  // and -20 gives "-20%". The value is never negated, so -128 works as well.
  return value > 0 ? fmt::format("+{}%", int{value}) : fmt::format("{}%", int{value});
}

}  // namespace velpra::ui::reader
