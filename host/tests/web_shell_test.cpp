/*
 * Tests the web shell's pieces. Asset answers get a content type, and page answers get a content
 * security policy whose connect-src depends on the origin. Unknown paths fall back to the index
 * page, or to 404 when there is none. The tests also cover extracting paths on an origin and
 * deciding navigations. Bridge messages are parsed from JSON carrying an id, and answers are
 * serialized back. The injected bridge script differs per transport. Each test builds its inputs
 * locally, except for the shared asset fixture.
 */
#include "platform/web_shell.hpp"

#include <gtest/gtest.h>

#include <string>

#include "compressed_assets.hpp"
#include "core/command_registry.hpp"
#include "core/identity.hpp"

namespace ovelune::platform {
namespace {

// Built once and shared. It holds an index page, a script containing a non-ASCII character, and an
// SVG.
const ovelune::testing::CompressedAssets& fixture() {
  static const ovelune::testing::CompressedAssets f(
      {{"/index.html", "<html>page</html>"}, {"/assets/index-a.js", "console.log('é');"}, {"/icone.svg", "<svg/>"}});
  return f;
}

// Returns the first header whose name matches exactly. The `"<absent>"` sentinel lets `EXPECT_EQ`
// compare missing headers like present ones.
std::string header(const SchemeAnswer& answer, std::string_view name) {
  for (const auto& [n, v] : answer.headers) {
    if (n == name) return v;
  }
  return "<absent>";
}

TEST(WebShell, AssetAnswersCarryTheirTypeAndPagesTheirPolicy) {
  const core::AssetTable table(fixture().entries);
  struct Case {
    const char* path;
    const char* type;
    bool page;
    const char* body;
  };
  // The root, unknown routes and an escaped path naming no stored asset all receive the index page
  // as HTML with a policy. Stored assets are served with their own type and no policy.
  const Case cases[] = {
      {"/", "text/html; charset=utf-8", true, "<html>page</html>"},
      {"/rejoindre-equipe", "text/html; charset=utf-8", true, "<html>page</html>"},
      {"/assets/index-a.js", "application/javascript; charset=utf-8", false, "console.log('é');"},
      {"/ic%C3%B4ne.svg", "text/html; charset=utf-8", true, "<html>page</html>"},
      {"/icone.svg", "image/svg+xml", false, "<svg/>"},
  };
  // Every case runs under both origins, because the expected policy text depends on the origin.
  for (const std::string_view origin : {core::k_origin, k_webview2_origin}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(origin) + c.path);
      const SchemeAnswer answer = answer_asset_request(table, c.path, origin);
      EXPECT_EQ(answer.status, 200);
      EXPECT_EQ(header(answer, "Content-Type"), c.type);
      EXPECT_EQ(answer.body, c.body);
      EXPECT_EQ(header(answer, "Content-Security-Policy"),
                c.page ? content_security_policy(origin) : std::string("<absent>"));
    }
  }
  // A table holding no index page, so an unknown path cannot fall back and answers 404.
  const ovelune::testing::CompressedAssets without_page(
      std::vector<std::pair<std::string, std::string>>{{"/a.js", "x"}});
  const core::AssetTable bare(without_page.entries);
  EXPECT_EQ(answer_asset_request(bare, "/absent", core::k_origin).status, 404);
}

TEST(WebShell, ContentSecurityPolicyNamesTheWindowsOwnOrigin) {
  // The origin is listed in connect-src beside loopback hosts on any port.
  EXPECT_EQ(content_security_policy("ovelune://app"),
            "default-src 'self' 'unsafe-inline' 'unsafe-eval' data: blob:; img-src 'self' data: blob:; "
            "font-src 'self' data:; connect-src 'self' ovelune://app http://127.0.0.1:* http://localhost:*");
  // Only the tail is checked for the WebView2 origin: its connect-src names that origin.
  EXPECT_TRUE(content_security_policy(k_webview2_origin)
                  .ends_with("connect-src 'self' https://ovelune.localhost http://127.0.0.1:* http://localhost:*"));
}

TEST(WebShell, PathsOnTheOrigin) {
  struct Case {
    const char* uri;
    const char* path;  // null: not on the origin
  };
  // Only an exact scheme and host match. A longer host, a host suffix or plain http is off the
  // origin. Query and fragment are stripped, percent escapes are kept, and a bare origin yields
  // "/".
  const Case cases[] = {
      {"https://ovelune.localhost", "/"},
      {"https://ovelune.localhost/", "/"},
      {"https://ovelune.localhost/index.html?x=1#haut", "/index.html"},
      {"https://ovelune.localhost/a%20b", "/a%20b"},
      {"https://ovelune.localhost.example.com/", nullptr},
      {"https://ovelune.localhostx/", nullptr},
      {"http://ovelune.localhost/", nullptr},
      {"https://wa.me/33600000000", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    const auto path = path_on_origin(c.uri, k_webview2_origin);
    if (c.path == nullptr) {
      EXPECT_FALSE(path.has_value());
    } else {
      EXPECT_EQ(path, c.path);
    }
  }
}

TEST(WebShell, NavigationRule) {
  struct Case {
    const char* uri;
    bool new_window;
    NavigationChoice choice;
  };
  // Same-origin and about: pages are allowed in the same window. Blob and data URLs become
  // downloads, even in a new window. The app's own page in a new window is refused, as is any
  // other scheme or host.
  const Case cases[] = {
      {"ovelune://app/index.html", false, NavigationChoice::Allow},
      {"ovelune://app", false, NavigationChoice::Allow},
      {"about:blank", false, NavigationChoice::Allow},
      {"about:srcdoc", false, NavigationChoice::Allow},
      {"blob:ovelune://app/1234", false, NavigationChoice::Download},
      {"data:application/pdf;base64,JVBE", true, NavigationChoice::Download},
      {"ovelune://app/index.html", true, NavigationChoice::Refuse},
      {"ovelune://appx/", false, NavigationChoice::Refuse},
      {"https://wa.me/33600000000", false, NavigationChoice::Refuse},
      {"file:///etc/passwd", false, NavigationChoice::Refuse},
      {"javascript:alert(1)", false, NavigationChoice::Refuse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(choose_navigation(c.uri, core::k_origin, c.new_window), c.choice);
  }
}

TEST(WebShell, NumberedBridgeMessagesReadAndAnswered) {
  // Of the "textes" members, only the string one becomes a text; the numeric member is dropped.
  // "gardes" and "nommes" fill separate maps.
  const auto read = read_numbered_bridge_message(
      R"({"id":7,"nom":"maj_snapshot_wifi","json":"{}","textes":{"snapshotJson":"{\"a\":1}","x":3},)"
      R"("gardes":{"snapshotJson":"i:1"},"nommes":{"autre":"i:0"}})");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->id, 7);
  EXPECT_EQ(read->message.name, "maj_snapshot_wifi");
  EXPECT_EQ(read->message.json, "{}");
  ASSERT_EQ(read->message.texts.size(), 1U);  // only text members travel as texts
  EXPECT_EQ(read->message.texts[0].second, R"({"a":1})");
  EXPECT_EQ(read->message.kept_as.at("snapshotJson"), "i:1");
  EXPECT_EQ(read->message.named.at("autre"), "i:0");

  // Rejected: empty input, a non-object, a missing id, a string id, an empty "nom", and a "json"
  // member that is not a string.
  for (const char* bad : {"", "[]", R"({"nom":"a","json":"{}"})", R"({"id":"1","nom":"a","json":"{}"})",
                          R"({"id":1,"nom":"","json":"{}"})", R"({"id":1,"nom":"a","json":{}})"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(read_numbered_bridge_message(bad).has_value());
  }

  // Keys come out sorted, so "erreur" precedes "id". "resultat" is omitted when there is none, and
  // "erreur" appears only on failure.
  EXPECT_EQ(numbered_bridge_answer(3, {true, std::string("texte"), ""}), R"({"id":3,"ok":true,"resultat":"texte"})");
  EXPECT_EQ(numbered_bridge_answer(4, {true, std::nullopt, ""}), R"({"id":4,"ok":true})");
  EXPECT_EQ(numbered_bridge_answer(5, {false, std::nullopt, "Échec"}), R"({"erreur":"Échec","id":5,"ok":false})");
  // Whatever a command returns, the page receives valid UTF-8.
  EXPECT_EQ(numbered_bridge_answer(6, {true, std::string("a\xff"), ""}),
            "{\"id\":6,\"ok\":true,\"resultat\":\"a\xEF\xBF\xBD\"}");
  // A resend answer is an ok answer carrying a "renvoyer" flag instead of a result.
  EXPECT_EQ(numbered_bridge_resend(8), R"({"id":8,"ok":true,"renvoyer":true})");
}

TEST(WebShell, BridgeScriptPerTransport) {
  core::CommandRegistry registry;
  // The same empty registry is used for both transports, so any difference between the scripts
  // comes from the transport.
  const std::string webkit = bridge_script(registry, BridgeTransport::WebKitMessageHandler);
  const std::string webview2 = bridge_script(registry, BridgeTransport::WebView2Messages);
  for (const std::string* script : {&webkit, &webview2}) {
    // Both scripts define the host global and have their placeholder replaced.
    EXPECT_NE(script->find("__MAVEKO_HOTE__"), std::string::npos);
    EXPECT_EQ(script->find("@REPETES@"), std::string::npos);
  }
  EXPECT_NE(webkit.find("window.webkit.messageHandlers.maveko"), std::string::npos);
  EXPECT_NE(webview2.find("window.chrome.webview"), std::string::npos);
  // Only the WebView2 script contains the comparison of the window against its top window.
  EXPECT_NE(webview2.find("window !== window.top"), std::string::npos);
}

}  // namespace
}  // namespace ovelune::platform
