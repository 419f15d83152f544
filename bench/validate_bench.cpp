// The translated texts in use: a validation sentence through a language's table, an interface text
// with a placeholder, and the count of fields that need attention through the plural rules kept
// per language. Goals: format_message under 0.5 µs, translate_with_params under 0.3 µs,
// attention_message under 1 µs.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>

#include "ui-library/validate/locale.h"
#include "ui-library/validate/messages.h"

namespace {

using namespace vorl::validate;

void BM_FormatMessageInGerman(benchmark::State& state) {
  const ValidationMessages catalogue = with_locale(ValidationMessages{}, "de");
  FieldError error;
  error.message = MessageKey{"between.string"};
  error.path.push_back(std::string("user_name"));
  error.params.push_back({"min", std::int64_t{3}});
  error.params.push_back({"max", std::int64_t{20}});
  for (auto _ : state) benchmark::DoNotOptimize(format_message(catalogue, error));
}
BENCHMARK(BM_FormatMessageInGerman);

void BM_TranslateWithParamsInJapanese(benchmark::State& state) {
  const Locale& locale = lookup_locale_table("ja");
  const std::pair<std::string_view, std::string_view> params[] = {{"slide", "3"}};
  for (auto _ : state) {
    benchmark::DoNotOptimize(translate_with_params(locale, "carousel.goto", params));
  }
}
BENCHMARK(BM_TranslateWithParamsInJapanese);

void BM_AttentionMessageInRussian(benchmark::State& state) {
  const ValidationMessages catalogue = with_locale(ValidationMessages{}, "ru");
  std::uint64_t count = 2;
  for (auto _ : state) {
    benchmark::DoNotOptimize(attention_message(catalogue, count));
    count = count % 100 + 2;
  }
}
BENCHMARK(BM_AttentionMessageInRussian);

}  // namespace

BENCHMARK_MAIN();
