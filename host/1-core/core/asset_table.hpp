#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ovelune::core {

/// One file of the web client's build, compressed (Brotli; zlib where the build has no Brotli decoder)
/// as the build-time generator writes it.
struct AssetEntry {
  std::string_view key;  // "/" + path relative to the build folder
  const std::uint8_t* compressed;
  std::size_t compressed_size;
  std::size_t original_size;
};

/// A resolved asset: the key that matched, its MIME type and its decompressed bytes (kept for the process).
struct Asset {
  std::string_view key;
  std::string_view mime_type;
  const std::string* bytes;
};

/// The web client's files. Each is decompressed once, on first use, and kept; lookups are thread-safe.
class AssetTable {
 public:
  explicit AssetTable(std::span<const AssetEntry> entries);
  ~AssetTable();
  AssetTable(const AssetTable&) = delete;
  AssetTable& operator=(const AssetTable&) = delete;

  /// Exact key without the leading "/" ("index.html", "assets/x.js").
  [[nodiscard]] std::optional<Asset> find(std::string_view key) const;

  /// The lookup rule of the window's scheme and the LAN server: percent-decode, then the key,
  /// key + ".html", key + "/index.html", and finally "index.html" so that client routes get the page.
  [[nodiscard]] std::optional<Asset> resolve(std::string_view request_path) const;

  [[nodiscard]] std::size_t size() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// The table compiled into the executable (generated at build time from client/dist).
std::span<const AssetEntry> embedded_assets();

}  // namespace ovelune::core
