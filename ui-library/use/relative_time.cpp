#include "ui-library/use/relative_time.h"

#include <fmt/core.h>

#include <string>
#include <string_view>

namespace vorl::use {
namespace {

struct Unit {
  std::uint64_t seconds;
  std::string_view name;
  std::string_view past_one;  // empty: "1 NAME ago"
  std::string_view future_one;
};

// Largest first; each row holds from its own size up to the next larger one.
constexpr Unit kUnits[] = {
    {31'536'000, "year", "last year", "next year"},
    {2'592'000, "month", "last month", "next month"},
    {604'800, "week", "last week", "next week"},
    {86'400, "day", "yesterday", "tomorrow"},
    {3'600, "hour", "", ""},
    {60, "minute", "", ""},
};

}  // namespace

velpra::text::SharedString format_relative_time(std::int64_t seconds) {
  const bool past = seconds >= 0;
  // The magnitude in unsigned arithmetic, so that the most negative value has one too.
  const std::uint64_t magnitude =
      past ? static_cast<std::uint64_t>(seconds) : 0 - static_cast<std::uint64_t>(seconds);
  for (const auto& unit : kUnits) {
    if (magnitude < unit.seconds) continue;
    const auto n = magnitude / unit.seconds;
    if (n == 1 && !unit.past_one.empty())
      return std::string(past ? unit.past_one : unit.future_one);
    const std::string_view plural = n == 1 ? "" : "s";
    return past ? fmt::format("{} {}{} ago", n, unit.name, plural)
                : fmt::format("in {} {}{}", n, unit.name, plural);
  }
  return "just now";
}

}  // namespace vorl::use
