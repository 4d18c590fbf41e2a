// A stand-in for the Postlark e-mail application, for tests only (never
// installed). Started as Postlark is: `<program> --tallowen-integration
// <request file>`. It reads "scenario.json" beside its own program file and
// answers the request as the scenario says:
//
//   {"ok": true, "ready": true, "appVersion": "9.1", "message": "...",
//    "accounts": [{"id": 1, "name": "Sales", "fromEmail": "s@x.test"}],
//    "selected": 1,                // unless the request names an account
//    "failIds": ["<sourceId>"], "failKind": "invoice",
//    "response": "normal" | "none" | "half" | "other-request" | "garbage",
//    "delayMs": 0,
//    "send": {...}, "status": {...}}   // overrides for one action
//
// Every request it receives is kept as "last-<action>.json" beside it, with
// "last-<action>-files.txt" listing each attachment's name, size and whether
// it began "%PDF-" when read.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

void write_all(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// The scenario lies beside the path it was started by (a link into the
// test's application folder), not beside the build's file.
fs::path own_folder(const char* argv0) { return fs::path(argv0).parent_path(); }

}  // namespace

int answer(int argc, char** argv) {
  if (argc != 3 || std::string(argv[1]) != "--tallowen-integration") return 2;
  const fs::path folder = own_folder(argv[0]);
  json scenario = json::object();
  if (fs::exists(folder / "scenario.json")) scenario = json::parse(read_all(folder / "scenario.json"));

  const fs::path request_path = argv[2];
  const std::string request_text = read_all(request_path);
  const json request = json::parse(request_text);
  const std::string action = request.value("action", "");
  if (scenario.contains(action))
    for (auto& [key, value] : scenario[action].items()) scenario[key] = value;

  write_all(folder / ("last-" + action + ".json"), request_text);
  std::string files;
  for (const auto& message : request["messages"]) {
    for (const auto& attachment : message["attachments"]) {
      const std::string bytes = read_all(attachment["path"].get<std::string>());
      files += fs::path(attachment["path"].get<std::string>()).filename().string() + " " +
               std::to_string(bytes.size()) + " " + (bytes.rfind("%PDF-", 0) == 0 ? "pdf" : "not-pdf") + "\n";
    }
  }
  write_all(folder / ("last-" + action + "-files.txt"), files);

  const int delay = scenario.value("delayMs", 0);
  if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));

  const std::string mode = scenario.value("response", "normal");
  if (mode == "none") return 0;

  ordered_json response = ordered_json::object();
  response["version"] = 2;
  response["requestId"] = mode == "other-request" ? std::string("00000000-0000-7000-8000-000000000000")
                                                  : request["requestId"].get<std::string>();
  response["ok"] = scenario.value("ok", true);
  response["ready"] = scenario.value("ready", true);
  response["appVersion"] = scenario.value("appVersion", "9.1");
  response["smtpAccounts"] = scenario.contains("accounts") ? ordered_json(scenario["accounts"]) : ordered_json::array();
  // The account the request names, else the one the scenario selected.
  response["selectedSmtpAccountId"] = !request["smtpAccountId"].is_null() ? ordered_json(request["smtpAccountId"])
                                      : scenario.contains("selected")     ? ordered_json(scenario["selected"])
                                                                          : ordered_json();
  response["smtpAccountName"] = nullptr;
  response["smtpFromEmail"] = nullptr;
  for (const auto& account : response["smtpAccounts"]) {
    if (account["id"] == response["selectedSmtpAccountId"]) {
      response["smtpAccountName"] = account["name"];
      response["smtpFromEmail"] = account["fromEmail"];
    }
  }
  ordered_json failures = ordered_json::array();
  std::int64_t sent = 0;
  const json fail_ids = scenario.value("failIds", json::array());
  for (const auto& message : request["messages"]) {
    bool failed = false;
    for (const auto& id : fail_ids) failed = failed || id == message["sourceId"];
    if (!failed) {
      ++sent;
      continue;
    }
    ordered_json failure = {{"sourceId", message["sourceId"]},
                            {"displayNumber", message["displayNumber"]},
                            {"message", "The SMTP server refused the message."}};
    if (scenario.contains("failKind")) failure["sourceKind"] = scenario["failKind"];
    failures.push_back(failure);
  }
  response["sentCount"] = sent;
  response["failedCount"] = failures.size();
  response["failures"] = failures;
  response["message"] = scenario.value("message", action == "send" ? "Messages sent." : "Postlark is ready.");

  std::string text = mode == "garbage" ? std::string("{\"version\": 2,") : response.dump();
  const fs::path response_path = request_path.parent_path() / "request.response.json";
  if (mode == "half") {
    write_all(response_path, text.substr(0, text.size() / 2));
    return 0;
  }
  const fs::path temp = request_path.parent_path() / ".response.tmp";
  write_all(temp, text);
  fs::rename(temp, response_path);
  return 0;
}

int main(int argc, char** argv) {
  try {
    return answer(argc, argv);
  } catch (const std::exception&) {
    return 3;  // the request folder went away, or a scenario was malformed
  }
}
