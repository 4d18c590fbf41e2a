#pragma once
// A companion application on the product exchange folder, scripted by a
// test: it writes its connection with Tallowen and its snapshot the way an
// outside program would (plain file writes of JSON text, or any hostile
// thing in their place: a FIFO, a link, a folder, a huge or broken file),
// installs or removes its application bundle, and reads back what Tallowen
// published (its settings, the pair's connection, its snapshot).
//
// ProductExchangeSandbox gives a test its own platform roots (a temporary
// data home and application folder) while it lives. One test thread.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "application/product_sync/exchange.hpp"
#include "domain/products/reader.hpp"
#include "domain/products/writer.hpp"
#include "infrastructure/files/companion_apps.hpp"
#include "support/temp_dir.hpp"

namespace tallowen::testing {

namespace product_sync_testing {
inline std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace product_sync_testing

class ProductExchangeSandbox {
 public:
  ProductExchangeSandbox() : roots_(files::PlatformRoots{{dir_.path() / "Applications"}, dir_.path() / "share"}) {}
  ::tallowen::product_sync::ExchangeFolder folder() const { return ::tallowen::product_sync::product_exchange_folder(); }
  std::filesystem::path root() const { return folder().path(); }
  const std::filesystem::path& applications() const { return applications_; }

 private:
  TempDir dir_;
  std::filesystem::path applications_ = dir_.path() / "Applications";
  files::ScopedPlatformRoots roots_;
};

class ScriptedPeer {
 public:
  ScriptedPeer(const ProductExchangeSandbox& sandbox, std::string app_id, std::string business_id = "peer-business",
               std::string business_name = "Peer shop")
      : sandbox_(sandbox),
        app_id_(std::move(app_id)),
        business_id_(std::move(business_id)),
        business_name_(std::move(business_name)) {}

  const std::string& id() const { return app_id_; }
  std::filesystem::path snapshot_path() const { return sandbox_.root() / "snapshots" / (app_id_ + ".json"); }
  std::filesystem::path connection_path() const {
    return sandbox_.root() / "connections" / (app_id_ + "--tallowen.json");
  }
  std::filesystem::path own_snapshot_path() const { return sandbox_.root() / "snapshots" / "tallowen.json"; }
  std::filesystem::path own_settings_path() const { return sandbox_.root() / "settings" / "tallowen.json"; }

  // --- what the peer writes ------------------------------------------------

  // The connection as the peer writes it: its own business always, and
  // Tallowen's when given.
  void connect(bool enabled, std::optional<std::string> tallowen_business = std::nullopt) {
    nlohmann::json businesses = {{app_id_, business_id_}};
    if (tallowen_business) businesses["tallowen"] = *tallowen_business;
    write_connection_text(nlohmann::json{{"enabled", enabled}, {"businesses", businesses}}.dump(2));
  }
  void write_connection_text(const std::string& text) { write(connection_path(), text); }

  // A snapshot of these entries, version 2 under the peer's id.
  void publish(std::vector<products::Entry> entries) {
    products::Snapshot snapshot{2, app_id_, business_id_, business_name_, std::move(entries)};
    std::string text;
    products::serialize_snapshot(snapshot, text);
    publish_text(text);
  }
  void publish_text(const std::string& text) { write(snapshot_path(), text); }

  // An entry of this peer for the product.
  products::Entry entry(std::string sync_id, products::Product product, std::int64_t updated_at = 1'735'689'600'000) {
    return products::Entry{"local-" + sync_id, std::move(sync_id), app_id_, updated_at, "active", std::move(product)};
  }

  // Hostile things where a file should be.
  static void plant_fifo(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    ::mkfifo(path.c_str(), 0600);
  }
  static void plant_link(const std::filesystem::path& path, const std::filesystem::path& target) {
    std::filesystem::create_directories(path.parent_path());
    std::filesystem::create_symlink(target, path);
  }
  // A file of that size (sparse), content all zero bytes.
  static void plant_sized_file(const std::filesystem::path& path, std::uintmax_t size) {
    std::filesystem::create_directories(path.parent_path());
    { std::ofstream(path, std::ios::binary); }
    std::filesystem::resize_file(path, size);
  }

  void install() const {
    const auto* app = files::find_companion_app(app_id_);
    std::string stem(app->executable_name.substr(0, app->executable_name.size() - 4));
    const auto bundle = sandbox_.applications() / (std::string(app->display_name) + ".app") / "Contents" / "MacOS";
    std::filesystem::create_directories(bundle);
    write(bundle / stem, "#!/bin/sh\n");
  }

  // --- what the peer reads of Tallowen's ------------------------------------

  std::optional<products::Snapshot> read_tallowen_snapshot() const {
    if (!std::filesystem::exists(own_snapshot_path())) return std::nullopt;
    auto parsed = products::parse_snapshot_json(product_sync_testing::slurp(own_snapshot_path()));
    if (!parsed) return std::nullopt;
    return *parsed;
  }
  std::optional<nlohmann::json> read_connection() const { return read_json(connection_path()); }
  std::optional<nlohmann::json> read_tallowen_settings() const { return read_json(own_settings_path()); }

  static void write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
  }

 private:
  static std::optional<nlohmann::json> read_json(const std::filesystem::path& path) {
    if (!std::filesystem::exists(path)) return std::nullopt;
    return nlohmann::json::parse(product_sync_testing::slurp(path));
  }

  const ProductExchangeSandbox& sandbox_;
  std::string app_id_;
  std::string business_id_;
  std::string business_name_;
};

}  // namespace tallowen::testing
