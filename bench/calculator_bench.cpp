// Cost of one whole document calculation, as the editor's preview and every
// draft save pay it.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "domain/invoice/calculator.hpp"

namespace {

using tallowen::invoice::CalculateInvoiceInput;
using tallowen::invoice::CalculateLineInput;
using tallowen::invoice::DiscountType;
using tallowen::invoice::TaxCalculationType;

// A realistic document: quantities with three decimals, prices from cents to
// thousands, every fourth line discounted, mixed exclusive and inclusive
// taxes, a percentage document discount (so the allocation has a leftover to
// hand out), shipping and a rounding adjustment.
CalculateInvoiceInput make_document(std::int64_t lines) {
  CalculateInvoiceInput input;
  input.currency_code = " eur";
  input.lines.reserve(static_cast<std::size_t>(lines));
  std::uint64_t state = 0x2545F4914F6CDD1DULL;
  const auto next = [&](std::uint64_t bound) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<std::int64_t>(state % bound);
  };
  for (std::int64_t i = 0; i < lines; ++i) {
    CalculateLineInput line;
    line.quantity_scale = 1'000;
    line.quantity_scaled = 1 + next(25'000);
    line.unit_price_minor = next(500'000);
    line.discount_basis_points = i % 4 == 0 ? next(3'000) : 0;
    line.tax_rate_basis_points = (i % 3 == 0) ? 0 : (i % 3 == 1 ? 1'900 : 700);
    line.tax_calculation_type = i % 2 == 0 ? TaxCalculationType::Exclusive : TaxCalculationType::Inclusive;
    input.lines.push_back(line);
  }
  input.document_discount_type = DiscountType::Percentage;
  input.document_discount_value = 725;
  input.shipping_minor = 1'250;
  input.rounding_minor = -3;
  return input;
}

void BM_CalculateDocument(benchmark::State& state) {
  const CalculateInvoiceInput document = make_document(state.range(0));
  for (auto _ : state) {
    // The calculator consumes its input; the copy is part of what a caller pays.
    auto result = tallowen::invoice::calculate_document(document);
    if (!result) {
      state.SkipWithError("calculation refused");
      break;
    }
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_CalculateDocument)->Arg(10)->Arg(100)->Arg(1'000);

}  // namespace
