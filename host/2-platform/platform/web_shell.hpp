#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/asset_table.hpp"
#include "core/bridge_message.hpp"
#include "core/command_registry.hpp"

// What the window does the same on every platform: the page's bridge script, the answers of the asset
// scheme, the navigation rule and where downloads go. Each platform's window only draws, pumps events
// and carries messages between the page and these functions.
namespace ovelune::platform {

/// How the page's bridge reaches the host.
enum class BridgeTransport {
  /// WebKit's script message handler with reply: postMessage returns a promise.
  WebKitMessageHandler,
  /// WebView2's one-way web messages: calls carry an id, answers come back as messages with the same id.
  WebView2Messages,
};

/// The commands a window's page may call: the window's own (printing, which needs the view) before the
/// application's. The application's table stays owned by the caller and must outlive this.
class WindowCommands final : public core::CommandDispatcher {
 public:
  explicit WindowCommands(const core::CommandDispatcher& shared) : shared_(&shared) {}

  /// Refuses a name that either table already has.
  Statut add(core::CommandDefinition definition);

  [[nodiscard]] core::CommandAnswer dispatch(std::string_view name,
                                             const nlohmann::json& arguments) const noexcept override;
  [[nodiscard]] bool contains(std::string_view name) const override;
  [[nodiscard]] bool is_repeated(std::string_view command, std::string_view argument) const override;
  [[nodiscard]] nlohmann::json repeated_arguments() const override;

 private:
  const core::CommandDispatcher* shared_;
  core::CommandRegistry own_;
};

/// The script that defines the bridge's global object before any page script runs, in the top frame only.
/// `invoke` resolves with the command's text (or undefined) and rejects with the host's error as a string.
std::string bridge_script(const core::CommandDispatcher& registry, BridgeTransport transport);

/// The origin of the window's pages on WebView2, which serves the asset table for a host name of its own
/// (custom schemes there lack parts of the web platform that the client uses on a plain https origin).
inline constexpr std::string_view k_webview2_origin = "https://ovelune.localhost";

/// The Content-Security-Policy of the window's pages served from `origin`.
std::string content_security_policy(std::string_view origin);

/// An answer of the asset scheme: the bytes stay owned by the asset table for the whole process.
struct SchemeAnswer {
  int status = 404;
  std::string reason = "Not Found";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string_view body;
};

/// The asset table's answer to a request path (percent-encoded, query and fragment removed), with its
/// Content-Type and, on pages, the Content-Security-Policy for `origin`.
SchemeAnswer answer_asset_request(const core::AssetTable& assets, std::string_view request_path,
                                  std::string_view origin);

/// The path of `uri` when it lies on `origin` ("/" for the origin itself), without query or fragment.
std::optional<std::string> path_on_origin(std::string_view uri, std::string_view origin);

enum class NavigationChoice {
  Allow,     // the client's own pages
  Download,  // generated files (blob or data links): saved, never shown in place of the client
  Refuse,    // everything else: links leave only through the ouvrir_url_externe command
};

/// Where a navigation of the page may go. `new_window`: the page asked for another window, which the
/// host never opens.
NavigationChoice choose_navigation(std::string_view uri, std::string_view origin, bool new_window);

/// The file a download is saved to: the application's folder under the documents folder, with a sanitised
/// name. The folder is created.
std::filesystem::path download_destination(std::string_view suggested_name);

/// A page that has not answered the watchdog's ping for this long is reloaded in a fresh web process;
/// long enough not to cut short a heavy but healthy task such as building a large PDF.
inline constexpr int k_page_hang_limit_ms = 10'000;

/// One bridge call as WebView2 carries it: the message's id and its content.
struct NumberedBridgeMessage {
  std::int64_t id = 0;
  core::BridgeMessage message;
};

/// Reads a call sent by the WebView2 bridge script (its JSON text); nothing when it is not one.
std::optional<NumberedBridgeMessage> read_numbered_bridge_message(std::string_view json_text);

/// The JSON text of the answer to call `id` (valid UTF-8 whatever the command returned).
std::string numbered_bridge_answer(std::int64_t id, const core::CommandAnswer& answer);

/// The JSON text asking the page to send call `id` again with its texts whole.
std::string numbered_bridge_resend(std::int64_t id);

}  // namespace ovelune::platform
