#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "core/asset_table.hpp"
#include "lan/http_response.hpp"

namespace ovelune::lan {

/// Tells the web client that it was served by the LAN server to a collaborator device.
inline constexpr std::string_view k_collaborator_marker = R"(<meta name="maveko-wifi-host" content="1" />)";

/// Every "</head>" gets the marker before it; a page without one gets it at its very end.
std::string inject_marker(std::string_view page);

/// GET and HEAD of non-API paths, answered only from the asset table (never the file system).
/// Responses are built once per asset and shared; thread-safe.
class StaticSite {
 public:
  explicit StaticSite(const core::AssetTable& assets) : assets_(assets) {}

  Wire serve(std::string_view path);

 private:
  Wire page();
  Wire asset(const core::Asset& found);

  const core::AssetTable& assets_;
  std::mutex mutex_;
  Wire page_;                                        // guarded by mutex_
  std::map<std::string, Wire, std::less<>> by_key_;  // guarded by mutex_; at most one per asset
};

}  // namespace ovelune::lan
