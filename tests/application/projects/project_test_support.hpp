#pragma once
// Shared fixture of the project, task and time tests: a company (MYR) with a
// customer, projects saved through project_save, and entries written either
// through the commands or, where a test needs a stored form or a time of its
// own, straight into the table.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "application/companies/company_test_support.hpp"

namespace tallowen::testing::projects {

using namespace tallowen::testing::companies;

// "field: message" of a failed answer, "code" for errors without a field,
// "ok" for a success, or the plain-text rejection.
inline std::string outcome(const Reply& r) {
  if (r.ok()) return "ok";
  if (!r.failed()) return r.text;
  if (r.json.contains("field")) return r.json["field"].get<std::string>() + ": " + r.json["message"].get<std::string>();
  return r.json["code"].get<std::string>();
}

class ProjectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    company = create_company(h, company_input("Acme Trading", "MYR"));
    ASSERT_FALSE(company.empty());
    customer = add_customer("Bright Buyer");
  }

  std::string add_customer(const std::string& name, const std::string& company_id = {}, bool archived = false) {
    const std::string id = "customer-" + std::to_string(++customers_made);
    sql_run(h,
            "INSERT INTO customers (id, company_id, customer_type, display_name, first_name, currency_code, "
            "is_archived, created_at, updated_at) VALUES (?, ?, 'company', ?, ?, 'MYR', ?, '2025-01-01 00:00:00', "
            "'2025-01-01 00:00:00')",
            id, company_id.empty() ? company : company_id, name, name, archived);
    return id;
  }

  Json project_input(const std::string& name = "Website rebuild", const std::string& status = "active") const {
    return {{"companyId", company}, {"name", name}, {"status", status}};
  }

  Reply save(const Json& input) { return h.call("project_save", {{"input", input}}); }

  // Saves and answers the project (a refusal fails the test).
  OJson saved(const Json& input) {
    auto r = save(input);
    return must_succeed(r);
  }

  OJson new_project(const std::string& name = "Website rebuild", const std::string& status = "active") {
    return saved(project_input(name, status));
  }

  Reply set_archived(const OJson& project, bool archived) {
    return set_archived(project["id"].get<std::string>(), project["revision"].get<std::int64_t>(), archived);
  }
  Reply set_archived(const std::string& id, std::int64_t revision, bool archived) {
    return h.call("project_set_archived",
                  {{"companyId", company}, {"projectId", id}, {"revision", revision}, {"archived", archived}});
  }

  Reply list_projects(bool archived) {
    return h.call("project_list", {{"companyId", company}, {"archived", archived}});
  }

  Reply start_timer(const std::string& project_id, const std::string& company_id = {}) {
    return h.call("timer_start",
                  {{"input",
                    {{"companyId", company_id.empty() ? company : company_id},
                     {"projectId", project_id},
                     {"isBillable", true}}}});
  }

  Reply stop_timer(const std::string& entry_id) {
    return h.call("timer_stop", {{"companyId", company}, {"entryId", entry_id}});
  }

  Json manual_input(const std::string& project_id, const std::string& started_at, std::int64_t seconds) const {
    return {{"companyId", company},
            {"projectId", project_id},
            {"startedAt", started_at},
            {"durationSeconds", seconds},
            {"isBillable", true}};
  }

  Reply add_time(const Json& input) { return h.call("time_entry_add", {{"input", input}}); }

  // A stored entry with the given start text, made straight in the table;
  // a NULL end makes it run.
  void insert_entry(const std::string& id, const std::string& project_id, const std::string& started_at,
                    std::optional<std::int64_t> seconds, bool billable = true) {
    const std::optional<std::string> ended = seconds ? std::optional<std::string>(started_at) : std::nullopt;
    sql_run(h,
            "INSERT INTO time_entries (id, company_id, project_id, started_at, ended_at, duration_seconds, "
            "is_billable, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, 'now', 'now')",
            id, company, project_id, started_at, ended, seconds, billable);
  }

  CommandHarness h;
  std::string company;
  std::string customer;
  int customers_made = 0;
};

}  // namespace tallowen::testing::projects
