#pragma once
// The long history that the start-up and list benchmarks share, so that one
// generated file per size serves them all: one company with `rows` invoices,
// as many payments, expenses and time entries (over 700 projects), its stock
// ledger (a movement per product line of every issued invoice) and three
// reminder rules with their delivered reminders.

#include <fstream>

#include "support/data_generator.hpp"

namespace tallowen::bench {

inline DataSize history_size(int rows) {
  return {.companies = 1,
          .invoices_per_company = rows,
          .payments_per_company = rows,
          .expenses_per_company = rows,
          .stock_ledger = true,
          .projects_per_company = 700,
          .time_entries_per_company = rows,
          .reminder_rules_per_company = 3};
}

// The machine's load average over the last minute (0 when it cannot be
// read), printed beside timings that depend on a quiet machine.
inline double load_average() {
  std::ifstream file("/proc/loadavg");
  double one_minute = 0;
  file >> one_minute;
  return file ? one_minute : 0;
}

}  // namespace tallowen::bench
