#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <fstream>
#include <sstream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "compressed_assets.hpp"
#include "core/asset_table.hpp"
#include "core/command_registry.hpp"
#include "lan/commands.hpp"
#include "lan/static_site.hpp"
#include "lan/wifi_runtime.hpp"
#include "platform/files.hpp"
#include "platform/net.hpp"

namespace ovelune::lan {
namespace {

const std::string k_page = "<html><head><title>MAVEKO</title></head><body></body></html>";
const std::string k_script = "console.log('collaborateur');";

/// A small asset table, compressed like the real one.
struct Assets {
  ovelune::testing::CompressedAssets files{{{"/index.html", k_page},
                                            {"/assets/index-BQrvX9AR.js", k_script},
                                            {"/icones/cle.svg", "<svg/>"},
                                            {"/medias/logos/logo-ovelune-512.png", "\x89PNG"}}};
  std::unique_ptr<core::AssetTable> table = std::make_unique<core::AssetTable>(files.entries);
};

const core::AssetTable& assets() {
  static const Assets a;
  return *a.table;
}

struct Reply {
  bool answered = false;
  int status = 0;
  std::string head;
  std::string body;
};

void send_all(platform::Socket& socket, std::string_view raw) {
  while (!raw.empty()) {
    const auto sent = platform::send_some(socket, raw);
    if (sent.status != platform::IoStatus::Transferred) break;
    raw.remove_prefix(sent.bytes);
  }
}

/// Reads until the server closes the connection (or the socket's time-out).
Reply read_reply(platform::Socket& socket) {
  std::string received;
  char buffer[8192];
  for (;;) {
    const auto r = platform::receive_some(socket, buffer);
    if (r.status != platform::IoStatus::Transferred) break;
    received.append(buffer, r.bytes);
  }
  Reply reply;
  const std::size_t end = received.find("\r\n\r\n");
  if (end == std::string::npos) return reply;
  reply.answered = true;
  reply.head = received.substr(0, end + 2);
  reply.body = received.substr(end + 4);
  reply.status = std::stoi(received.substr(9, 3));
  return reply;
}

/// Sends raw bytes, then reads until the server closes the connection.
Reply http_exchange(std::uint16_t port, std::string_view raw, int timeout_ms = 5000,
                    std::string_view source = "127.0.0.1") {
  Result<platform::Socket> socket = platform::tcp_connect("127.0.0.1", port, timeout_ms, source);
  if (!socket) return {};
  send_all(socket.value(), raw);
  return read_reply(socket.value());
}

/// A connection from `source` that has sent `raw` and waits for more.
platform::Socket open_sending(std::uint16_t port, std::string_view source, std::string_view raw) {
  Result<platform::Socket> socket = platform::tcp_connect("127.0.0.1", port, 5000, source);
  EXPECT_TRUE(socket) << (socket ? "" : socket.erreur());
  if (!socket) return {};
  send_all(socket.value(), raw);
  return std::move(socket).value();
}

/// Indexes of the sockets that the server has closed: waits up to `wait_ms` for `expected` of
/// them, then a moment longer to catch any closed beyond those.
std::set<std::size_t> closed_by_server(const std::vector<platform::Socket>& sockets, std::size_t expected,
                                       int wait_ms = 3000) {
  Result<platform::Poller> poller = platform::Poller::create();
  EXPECT_TRUE(poller);
  if (!poller) return {};
  for (std::size_t i = 0; i < sockets.size(); ++i) (void)poller.value().watch(sockets[i], i, true, false);
  std::set<std::size_t> closed;
  auto collect = [&](int timeout_ms) {
    for (const auto& event : poller.value().wait(timeout_ms)) {
      closed.insert(event.token);
      poller.value().forget(sockets[event.token]);
    }
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  while (closed.size() < expected && std::chrono::steady_clock::now() < deadline) collect(50);
  collect(150);
  return closed;
}

std::uint16_t free_port() {
  Result<platform::Socket> probe = platform::tcp_listen("127.0.0.1", 0);
  return platform::local_port(probe.value()).value();
}

class LanServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime_.bind_address = "127.0.0.1";
    runtime_.lan_state->state_root = std::filesystem::temp_directory_path() /
                                     ("ovelune-server-" + std::to_string(std::random_device{}()));
    runtime_.limits.io_timeout_ms = 400;
    runtime_.limits.header_deadline_ms = 1000;
    ASSERT_TRUE(register_lan_commands(registry_, runtime_, assets()));
  }
  void TearDown() override {
    runtime_.stop();
    // The runtime keeps its journal open; Windows removes no open file, so it goes first.
    const std::filesystem::path root = *runtime_.lan_state->state_root;
    owned_runtime_.reset();
    std::filesystem::remove_all(root);
  }

  Json start(std::uint16_t port, const std::string& snapshot = "{}") {
    const core::CommandAnswer answer =
        registry_.dispatch("demarrer_serveur_wifi", {{"port", port}, {"snapshotJson", snapshot}});
    EXPECT_TRUE(answer.ok) << answer.erreur;
    return answer.ok ? Json::parse(*answer.resultat) : Json();
  }
  std::uint16_t start_free() { return start(free_port())["port"].get<std::uint16_t>(); }

  /// Starts the server with one manager account, signs it in and hands back the port and the token.
  std::pair<std::uint16_t, std::string> start_signed_in(const std::string& more_members = "") {
    const std::string snapshot =
        R"({"comptes":[{"id":"c1","identifiant":"awa","role":"gestionnaire","actif":true,"pin_hash_hex":"p"}])" +
        more_members + "}";
    const std::uint16_t port = start(free_port(), snapshot)["port"].get<std::uint16_t>();
    const std::string login = R"({"identifiant":"awa","pin_hash_hex":"p"})";
    const Reply signed_in = http_exchange(
        port, "POST /api/wifi/login HTTP/1.1\r\ncontent-length: " + std::to_string(login.size()) + "\r\n\r\n" + login);
    EXPECT_EQ(signed_in.status, 200) << signed_in.body;
    const Json answer = Json::parse(signed_in.body, nullptr, false);
    return {port, answer.is_object() && answer.contains("token") ? answer["token"].get<std::string>() : ""};
  }

  std::unique_ptr<lan::WifiRuntime> owned_runtime_ = std::make_unique<lan::WifiRuntime>();
  lan::WifiRuntime& runtime_ = *owned_runtime_;
  core::CommandRegistry registry_;
};

TEST_F(LanServerTest, ResponseFormatAndRoutes) {
  const std::uint16_t port = start_free();
  struct Case {
    const char* request;
    int status;
    const char* type;
    std::string body;  // "" also checks an empty body; "*" skips the check
  };
  const std::string page = "<html><head><title>MAVEKO</title>" + std::string(k_collaborator_marker) +
                           "</head><body></body></html>";
  const Case cases[] = {
      {"GET / HTTP/1.1\r\n\r\n", 200, "text/html; charset=utf-8", page},
      {"GET /rejoindre-equipe?invite=123456 HTTP/1.1\r\n\r\n", 200, "text/html; charset=utf-8", page},
      {"GET /rejoindre-equipe/abc HTTP/1.1\r\n\r\n", 200, "text/html; charset=utf-8", page},
      {"GET /tableau-de-bord HTTP/1.1\r\n\r\n", 200, "text/html; charset=utf-8", page},
      {"GET /assets/index-BQrvX9AR.js HTTP/1.1\r\n\r\n", 200, "application/javascript; charset=utf-8", k_script},
      {"HEAD /assets/index-BQrvX9AR.js HTTP/1.1\r\n\r\n", 200, "application/javascript; charset=utf-8", k_script},
      {"GET //icones/cle.svg HTTP/1.1\r\n\r\n", 200, "image/svg+xml", "<svg/>"},
      {"GET /inconnu.png HTTP/1.1\r\n\r\n", 200, "text/html; charset=utf-8", k_page},
      {"GET /assets/../index.html HTTP/1.1\r\n\r\n", 404, "text/plain", "Not Found"},
      {"GET /..%2f..%2fetc%2fpasswd.txt HTTP/1.1\r\n\r\n", 404, "text/plain", "Not Found"},
      {"GET /api/wifi/mutate HTTP/1.1\r\n\r\n", 200, "text/html; charset=utf-8", page},
      {"HEAD /api/wifi/info HTTP/1.1\r\n\r\n", 200, "text/html; charset=utf-8", page},
      {"PUT /x HTTP/1.1\r\n\r\n", 405, "text/plain", "Method Not Allowed"},
      {"DELETE /api/wifi/mutate HTTP/1.1\r\n\r\n", 405, "text/plain", "Method Not Allowed"},
      {"post /api/wifi/login HTTP/1.1\r\n\r\n", 405, "text/plain", "Method Not Allowed"},
      {"OPTIONS /api/wifi/login HTTP/1.1\r\n\r\n", 204, "text/plain", ""},
      {"GET /api/wifi/info HTTP/1.1\r\n\r\n", 200, "application/json; charset=utf-8", "*"},
      {"GET /api/wifi/snapshot HTTP/1.1\r\n\r\n", 401, "application/json; charset=utf-8",
       R"({"erreur":"Jeton de session manquant.","ok":false})"},
      {"POST /api/wifi/rejoindre HTTP/1.1\r\ncontent-length: 5\r\n\r\n{nul}", 404, "application/json; charset=utf-8",
       "*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    const Reply reply = http_exchange(port, c.request);
    ASSERT_TRUE(reply.answered);
    EXPECT_EQ(reply.status, c.status);
    std::string reason = c.status == 200 ? "OK" : c.status == 204 ? "No Content" : c.status == 401 ? "Unauthorized"
                       : c.status == 404 ? "Not Found" : "Method Not Allowed";
    if (c.body != "*") {
      EXPECT_EQ(reply.head, "HTTP/1.1 " + std::to_string(c.status) + " " + reason + "\r\nContent-Type: " + c.type +
                                "\r\nContent-Length: " + std::to_string(c.body.size()) +
                                "\r\nCache-Control: no-store\r\nConnection: close\r\n");
      EXPECT_EQ(reply.body, c.body);
    }
  }
}

TEST_F(LanServerTest, ConnectionsClosedWithoutAnswer) {
  const std::uint16_t port = start_free();
  struct Case {
    const char* name;
    std::string raw;
  };
  const Case cases[] = {
      {"one token", "GET\r\n\r\n"},
      {"headers too large", "GET / HTTP/1.1\r\nx: " + std::string(70'000, 'a') + "\r\n\r\n"},
      {"headers never end (read time-out)", "GET / HTTP/1.1\r\n"},
      {"nothing sent", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(http_exchange(port, c.raw).answered);
  }
}

TEST_F(LanServerTest, StalledBodyIsAnsweredAsReceived) {
  const std::uint16_t port = start_free();
  const Reply reply = http_exchange(port, "POST /api/wifi/login HTTP/1.1\r\ncontent-length: 100\r\n\r\n{\"identifiant\":");
  ASSERT_TRUE(reply.answered);
  EXPECT_EQ(reply.status, 401);
  EXPECT_EQ(Json::parse(reply.body)["erreur"], "Identifiant introuvable sur l'appareil maître.");
}

TEST_F(LanServerTest, OversizedBodyIsCutAndStillAnswered) {
  const std::uint16_t port = start_free();
  std::string raw = "POST /api/wifi/login HTTP/1.1\r\ncontent-length: 10000000\r\n\r\n";
  raw += std::string(5'000'000, ' ');
  const Reply reply = http_exchange(port, raw);
  ASSERT_TRUE(reply.answered);
  EXPECT_EQ(reply.status, 401);
}

TEST_F(LanServerTest, SlowAndIdleClientsDoNotBlockOthers) {
  const std::uint16_t port = start_free();
  // Hundreds of idle sockets, and one that sends a header byte every 300 ms (below the read time-out).
  std::vector<platform::Socket> idle;
  for (int i = 0; i < 300; ++i) {
    Result<platform::Socket> s = platform::tcp_connect("127.0.0.1", port, 2000);
    ASSERT_TRUE(s);
    idle.push_back(std::move(s).value());
  }
  Result<platform::Socket> slow = platform::tcp_connect("127.0.0.1", port, 3000);
  ASSERT_TRUE(slow);
  bool slow_closed = false;
  for (int i = 0; i < 12 && !slow_closed; ++i) {
    const Reply reply = http_exchange(port, "GET /api/wifi/info HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(reply.answered);
    EXPECT_EQ(reply.status, 200);
    slow_closed = platform::send_some(slow.value(), "x").status != platform::IoStatus::Transferred;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  // The slow client is cut off at the header deadline even though each of its reads was in time.
  char buffer[16];
  const auto end = platform::receive_some(slow.value(), buffer);
  EXPECT_TRUE(slow_closed || end.status == platform::IoStatus::Closed || end.status == platform::IoStatus::Failed);
}

// Nothing expires on its own while these run: only the limits under test close connections.
void without_time_outs(ServerLimits& limits) {
  limits.io_timeout_ms = 60'000;
  limits.header_deadline_ms = 60'000;
}

constexpr std::string_view k_partial_header = "GET /api/wifi/info HTTP/1.1\r\nHost: x";
constexpr std::string_view k_info_request = "GET /api/wifi/info HTTP/1.1\r\n\r\n";

TEST_F(LanServerTest, OneAddressHoldsAtMostItsShareOfConnections) {
  without_time_outs(runtime_.limits);
  runtime_.limits.max_connections_per_address = 4;
  const std::uint16_t port = start_free();
  // Six slow senders from one address and two from another, in this order.
  std::vector<platform::Socket> slow;
  for (int i = 0; i < 6; ++i) slow.push_back(open_sending(port, "127.0.0.2", k_partial_header));
  for (int i = 0; i < 2; ++i) slow.push_back(open_sending(port, "127.0.0.3", k_partial_header));
  // The first address keeps its four newest; the other is untouched.
  EXPECT_EQ(closed_by_server(slow, 2), (std::set<std::size_t>{0, 1}));
  // A full request from the crowded address is served, in place of its oldest slow connection.
  const Reply reply = http_exchange(port, k_info_request, 5000, "127.0.0.2");
  ASSERT_TRUE(reply.answered);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(closed_by_server(slow, 3), (std::set<std::size_t>{0, 1, 2}));
  // Other addresses still get in.
  EXPECT_EQ(http_exchange(port, k_info_request, 5000, "127.0.0.4").status, 200);
}

TEST_F(LanServerTest, FullTableClosesTheConnectionLongestInItsHeaderPhase) {
  without_time_outs(runtime_.limits);
  runtime_.limits.max_connections = 6;
  const std::uint16_t port = start_free();
  std::vector<platform::Socket> held;
  // The oldest is past its headers, sending a body: it is not a slow header sender.
  held.push_back(open_sending(port, "127.0.0.2", "POST /api/wifi/login HTTP/1.1\r\ncontent-length: 50\r\n\r\n{"));
  ASSERT_EQ(http_exchange(port, k_info_request).status, 200);
  for (int i = 0; i < 5; ++i) {
    held.push_back(open_sending(port, "127.0.0." + std::to_string(3 + i), k_partial_header));
  }
  // The table is full: a newcomer takes the place of the longest in its header phase, slow or not.
  held.push_back(open_sending(port, "127.0.0.9", k_partial_header));
  EXPECT_EQ(closed_by_server(held, 1), (std::set<std::size_t>{1}));
  const Reply reply = http_exchange(port, k_info_request);
  ASSERT_TRUE(reply.answered);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(closed_by_server(held, 2), (std::set<std::size_t>{1, 2}));
  // The body sender was left alone and is answered when its body is complete.
  send_all(held[0], R"("identifiant":"personne"})" + std::string(50 - 26, ' '));
  const Reply body_reply = read_reply(held[0]);
  ASSERT_TRUE(body_reply.answered);
  EXPECT_EQ(body_reply.status, 401);
}

TEST_F(LanServerTest, FullTableOfBodiesClosesTheSlowestWithABusyAnswer) {
  without_time_outs(runtime_.limits);
  runtime_.limits.max_connections = 4;
  const std::uint16_t port = start_free();
  const std::string head = "POST /api/wifi/login HTTP/1.1\r\ncontent-length: 200\r\n\r\n";
  const std::string start_of_body = R"({"identifiant":"personne")";
  // Four bodies under way, each from its own address; the second has sent the least.
  std::vector<platform::Socket> bodies;
  bodies.push_back(open_sending(port, "127.0.0.2", head + start_of_body));
  bodies.push_back(open_sending(port, "127.0.0.3", head + "{"));
  bodies.push_back(open_sending(port, "127.0.0.4", head + start_of_body));
  bodies.push_back(open_sending(port, "127.0.0.5", head + start_of_body));
  // Past their first second, they are judged by their rates.
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));

  const Reply reply = http_exchange(port, k_info_request, 5000, "127.0.0.6");
  ASSERT_TRUE(reply.answered);
  EXPECT_EQ(reply.status, 200);
  // The slowest made room, and was told to come back.
  const Reply evicted = read_reply(bodies[1]);
  ASSERT_TRUE(evicted.answered);
  EXPECT_EQ(evicted.status, 503);
  EXPECT_EQ(Json::parse(evicted.body), Json({{"ok", false}, {"erreur", k_busy_message}}));
  EXPECT_EQ(closed_by_server(bodies, 1), (std::set<std::size_t>{1}));
  // The others go on and are answered once their bodies are whole.
  send_all(bodies[0], "}" + std::string(200 - start_of_body.size() - 1, ' '));
  const Reply finished = read_reply(bodies[0]);
  ASSERT_TRUE(finished.answered);
  EXPECT_EQ(finished.status, 401);
}

TEST_F(LanServerTest, ARequestNotWholeByItsDeadlineIsAnswered408) {
  without_time_outs(runtime_.limits);
  runtime_.limits.header_deadline_ms = 300;
  runtime_.limits.body_min_bytes_per_s = 1000;  // 0.1 s more for the 100 bytes announced
  const std::uint16_t port = start_free();
  // Each byte in time for the read time-out, the whole too late.
  platform::Socket late =
      open_sending(port, "127.0.0.2", "POST /api/wifi/login HTTP/1.1\r\ncontent-length: 100\r\n\r\n{\"iden");
  for (int i = 0; i < 8; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (platform::send_some(late, "t").status != platform::IoStatus::Transferred) break;
  }
  const Reply reply = read_reply(late);
  ASSERT_TRUE(reply.answered);
  EXPECT_EQ(reply.status, 408);
  EXPECT_TRUE(reply.head.starts_with("HTTP/1.1 408 Request Timeout\r\n")) << reply.head;
  EXPECT_EQ(Json::parse(reply.body), Json({{"ok", false}, {"erreur", k_request_timeout_message}}));
  // Headers that are late are still closed without an answer, and others are served.
  EXPECT_FALSE(http_exchange(port, "GET / HTTP/1.1\r\n").answered);
  EXPECT_EQ(http_exchange(port, k_info_request).status, 200);
}

TEST_F(LanServerTest, BodiesBeyondTheBudgetAnswerTheLargestPendingBusy) {
  without_time_outs(runtime_.limits);
  runtime_.limits.body_budget_bytes = 1'000'000;
  const std::uint16_t port = start_free();
  const std::string start_of_body = R"({"identifiant":"personne")";
  auto open_body = [&](std::size_t length) {
    platform::Socket socket = open_sending(
        port, "127.0.0.1", "POST /api/wifi/login HTTP/1.1\r\ncontent-length: " + std::to_string(length) + "\r\n\r\n" +
                               start_of_body);
    // Every request sent so far has been read once another one is answered.
    EXPECT_EQ(http_exchange(port, k_info_request).status, 200);
    return socket;
  };
  auto finish_body = [&](platform::Socket& socket, std::size_t length) {
    send_all(socket, "}" + std::string(length - start_of_body.size() - 1, ' '));
    return read_reply(socket);
  };
  auto expect_busy = [](const Reply& reply) {
    ASSERT_TRUE(reply.answered);
    EXPECT_EQ(reply.status, 503);
    EXPECT_TRUE(reply.head.starts_with("HTTP/1.1 503 Service Unavailable\r\n")) << reply.head;
    EXPECT_EQ(Json::parse(reply.body), Json({{"ok", false}, {"erreur", k_busy_message}}));
  };
  auto expect_served = [](const Reply& reply) {
    ASSERT_TRUE(reply.answered);
    EXPECT_EQ(reply.status, 401);
    EXPECT_EQ(Json::parse(reply.body)["erreur"], "Identifiant introuvable sur l'appareil maître.");
  };

  platform::Socket a = open_body(600'000);
  platform::Socket b = open_body(300'000);
  // 1 100 000 announced: the largest pending body, the first one, gives way.
  platform::Socket c = open_body(200'000);
  expect_busy(read_reply(a));
  // Now the newcomer is the largest: it is the one answered busy.
  platform::Socket d = open_body(600'000);
  expect_busy(read_reply(d));
  // The others were never disturbed.
  expect_served(finish_body(b, 300'000));
  expect_served(finish_body(c, 200'000));
  // With the budget free again, a body as large as the first is received whole.
  platform::Socket e = open_body(900'000);
  expect_served(finish_body(e, 900'000));
}

TEST_F(LanServerTest, PortWalkAndSystemPort) {
  // Holds ten consecutive ports: the walk gives up and the system chooses one.
  std::uint16_t first = 0;
  std::vector<platform::Socket> held;
  for (int attempt = 0; attempt < 20 && held.size() < 10; ++attempt) {
    held.clear();
    first = static_cast<std::uint16_t>(20000 + std::random_device{}() % 30000);
    for (std::uint16_t p = first; p < first + 10; ++p) {
      Result<platform::Socket> s = platform::tcp_listen("127.0.0.1", p);
      if (!s) break;
      held.push_back(std::move(s).value());
    }
  }
  ASSERT_EQ(held.size(), 10U);
  held.pop_back();  // frees first + 9
  Json status = start(first);
  EXPECT_EQ(status["port"], first + 9);
  EXPECT_EQ(status["actif"], true);
  // Start while running: same port, the snapshot is still applied.
  const Json again = start(first, R"({"app_nom":"Autre"})");
  EXPECT_EQ(again["port"], first + 9);
  EXPECT_EQ(again["revision"], status["revision"].get<int>() + 1);
  ASSERT_TRUE(registry_.dispatch("arreter_serveur_wifi", Json::object()).ok);

  // The loop closes its listener as soon as it wakes up.
  Result<platform::Socket> last = platform::tcp_listen("127.0.0.1", static_cast<std::uint16_t>(first + 9));
  for (int i = 0; i < 100 && !last; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    last = platform::tcp_listen("127.0.0.1", static_cast<std::uint16_t>(first + 9));
  }
  ASSERT_TRUE(last);
  status = start(first);
  EXPECT_GE(status["port"].get<int>(), 1);
  EXPECT_TRUE(status["port"] < first || status["port"] >= first + 10);
  EXPECT_EQ(http_exchange(status["port"].get<std::uint16_t>(), "GET /api/wifi/info HTTP/1.1\r\n\r\n").status, 200);

  EXPECT_EQ(candidate_ports(0).front(), 47820);
  EXPECT_EQ(candidate_ports(0).size(), 10U);
  EXPECT_TRUE(candidate_ports(65535).empty());
  EXPECT_EQ(candidate_ports(65530).size(), 5U);
}

TEST_F(LanServerTest, StopRefusesNewConnectionsAndKeepsState) {
  const std::uint16_t port = start_free();
  ASSERT_TRUE(registry_.dispatch("arreter_serveur_wifi", Json::object()).ok);
  bool refused = false;
  for (int i = 0; i < 100 && !refused; ++i) {
    refused = !platform::tcp_connect("127.0.0.1", port, 500);
    if (!refused) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(refused);
  const Json status = Json::parse(*registry_.dispatch("etat_serveur_wifi", Json::object()).resultat);
  EXPECT_EQ(status["actif"], false);
  EXPECT_EQ(status["port"], port);
  EXPECT_EQ(status["url_base"], "");
  // A second stop, a revoke of an unknown token and a pull on an empty queue all succeed.
  EXPECT_TRUE(registry_.dispatch("arreter_serveur_wifi", Json::object()).ok);
  EXPECT_TRUE(registry_.dispatch("revoquer_session_wifi", {{"token", ""}}).ok);
  const Json pulled = Json::parse(*registry_.dispatch("tirer_mutations_wifi", Json::object()).resultat);
  EXPECT_TRUE(pulled["mutations"].empty());
}

TEST_F(LanServerTest, AnswersLeaveOnlyOnceTheirChangeIsOnDisk) {
  // Plain names rather than structured bindings, which the clang we build with cannot capture.
  const auto signed_in = start_signed_in(R"(,"tables":{"t":[]})");
  const std::uint16_t port = signed_in.first;
  const std::string token = signed_in.second;
  ASSERT_FALSE(token.empty());
  const auto path = *state_file_path(*runtime_.lan_state);
  // The sign-in's session is on disk before its answer.
  EXPECT_NE(std::ifstream(path).peek(), EOF);

  // Many writers at once: each finds its own change in the file the moment its answer arrives.
  constexpr int k_clients = 16;
  std::vector<std::thread> clients;
  std::vector<std::string> problems(k_clients);
  for (int i = 0; i < k_clients; ++i) {
    clients.emplace_back([&, i] {
      for (int n = 0; n < 5; ++n) {
        const std::string op = "op-" + std::to_string(i) + "-" + std::to_string(n);
        const std::string body =
            R"({"type":"upsert","table":"t","op_uuid":")" + op + R"(","record":{"id":"r)" + std::to_string(i) + R"("}})";
        const Reply reply = http_exchange(port, "POST /api/wifi/mutate HTTP/1.1\r\nauthorization: Bearer " + token +
                                                    "\r\ncontent-length: " + std::to_string(body.size()) +
                                                    "\r\n\r\n" + body);
        // Read as a reader that lets the file be replaced under it (on Windows a plain open can be refused
        // for a moment while the writer renames over the file).
        const std::optional<std::string> journal =
            platform::read_small_file(path.parent_path() / std::string(k_journal_file_name), std::size_t{1} << 24U);
        const bool on_disk = journal.value_or("").find(R"("op_uuid":")" + op + '"') != std::string::npos;
        if (reply.status != 200 || !on_disk) problems[i] += op + " (" + std::to_string(reply.status) + ") ";
      }
    });
  }
  for (std::thread& t : clients) t.join();
  for (const std::string& p : problems) EXPECT_EQ(p, "");
  const Json pulled = Json::parse(*registry_.dispatch("tirer_mutations_wifi", Json::object()).resultat);
  EXPECT_EQ(pulled["mutations"].size(), 5U * k_clients);
}

TEST_F(LanServerTest, AChangeThatCannotBeWrittenIsRefusedTakenBackAndAcceptedWhenRetried) {
  const auto signed_in = start_signed_in(R"(,"tables":{"t":[{"id":"r1","version_enregistrement":3}]})");
  const std::uint16_t port = signed_in.first;
  const std::string token = signed_in.second;
  ASSERT_FALSE(token.empty());
  // A file where the state folder was: every write fails from now on.
  const std::filesystem::path folder = *runtime_.lan_state->state_root / "MAVEKO";
  std::filesystem::remove_all(folder);
  std::ofstream(folder) << "pas un dossier";
  const std::string body = R"({"type":"upsert","table":"t","op_uuid":"u1","base_version":3,"record":{"id":"r1"}})";
  const auto mutate = [&] {
    return http_exchange(port, "POST /api/wifi/mutate HTTP/1.1\r\nauthorization: Bearer " + token +
                                   "\r\ncontent-length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  };
  // The system's own text between the brackets differs from one platform to another.
  const auto names_the_failure = [](const Json& text) {
    const std::string message = text.is_string() ? text.get<std::string>() : "";
    return message.starts_with("Écriture impossible sur l'appareil maître (") &&
           message.ends_with(") : modification non enregistrée.");
  };
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    const Reply refused = mutate();
    EXPECT_EQ(refused.status, 503);
    const Json answer = Json::parse(refused.body, nullptr, false);
    EXPECT_EQ(answer.value("ok", true), false);
    EXPECT_TRUE(names_the_failure(answer.value("erreur", Json()))) << refused.body;
    const Json status = Json::parse(*registry_.dispatch("etat_serveur_wifi", Json::object()).resultat);
    EXPECT_TRUE(names_the_failure(status["erreur_stockage"])) << status.dump();
    EXPECT_EQ(status["mutations_en_attente"], 0);
    const Json pulled = Json::parse(*registry_.dispatch("tirer_mutations_wifi", Json::object()).resultat);
    EXPECT_TRUE(pulled["mutations"].empty());
  }
  // Nothing was kept of it: the retry is applied, on the version it was based on.
  std::filesystem::remove(folder);
  const Reply applied = mutate();
  EXPECT_EQ(applied.status, 200) << applied.body;
  EXPECT_EQ(Json::parse(applied.body)["record"]["version_enregistrement"], 4);
  EXPECT_FALSE(Json::parse(applied.body).contains("idempotent"));
  const Json status = Json::parse(*registry_.dispatch("etat_serveur_wifi", Json::object()).resultat);
  EXPECT_EQ(status["erreur_stockage"], "");
  const Json pulled = Json::parse(*registry_.dispatch("tirer_mutations_wifi", Json::object()).resultat);
  ASSERT_EQ(pulled["mutations"].size(), 1U);
  EXPECT_EQ(pulled["mutations"][0]["op_uuid"], "u1");
}

TEST(LanCommands, ArgumentsAndSnapshotErrors) {
  lan::WifiRuntime runtime;
  runtime.lan_state->state_root.reset();
  core::CommandRegistry registry;
  ASSERT_TRUE(register_lan_commands(registry, runtime, assets()));
  const Json status = Json::parse(*registry.dispatch("etat_serveur_wifi", Json::object()).resultat);
  EXPECT_EQ(status, Json({{"actif", false},
                          {"ip", "127.0.0.1"},
                          {"port", 47820},
                          {"url_base", ""},
                          {"sessions", Json::array()},
                          {"revision", 1},
                          {"erreur_stockage", ""},
                          {"mutations_en_attente", 0}}));
  const std::string list_refused =
      "Argument invalide pour confirmer_mutations_wifi : opUuids doit être une liste d'au plus 10000 textes de 200 "
      "caractères au plus";
  for (const Json& ops : {Json("u1"), Json::array({"u1", 2}), Json::array({std::string(201, 'a')}),
                          Json(std::vector<std::string>(10'001, "u"))}) {
    SCOPED_TRACE(ops.dump().substr(0, 40));
    EXPECT_EQ(registry.dispatch("confirmer_mutations_wifi", {{"opUuids", ops}}).erreur, list_refused);
  }
  EXPECT_EQ(*registry.dispatch("confirmer_mutations_wifi", {{"opUuids", Json::array({std::string(200, 'a'), "é"})}})
                 .resultat,
            R"({"ok":true,"restantes":0})");
  struct Case {
    Json arguments;
    const char* erreur;
  };
  for (const Case& c : {Case{{{"port", 70000}, {"snapshotJson", "{}"}},
                             "Argument invalide pour demarrer_serveur_wifi : port doit être un entier entre 0 et 65535"},
                        Case{{{"port", -1}, {"snapshotJson", "{}"}},
                             "Argument invalide pour demarrer_serveur_wifi : port doit être un entier entre 0 et 65535"},
                        Case{{{"port", "47820"}, {"snapshotJson", "{}"}},
                             "Argument invalide pour demarrer_serveur_wifi : port doit être un entier entre 0 et 65535"},
                        Case{{{"port", 0}}, "Argument manquant pour demarrer_serveur_wifi : snapshotJson"}}) {
    SCOPED_TRACE(c.arguments.dump());
    EXPECT_EQ(registry.dispatch("demarrer_serveur_wifi", c.arguments).erreur, c.erreur);
  }
  const core::CommandAnswer bad = registry.dispatch("maj_snapshot_wifi", {{"snapshotJson", "pas du json"}});
  EXPECT_FALSE(bad.ok);
  EXPECT_TRUE(bad.erreur.starts_with("Snapshot JSON invalide : ")) << bad.erreur;
  EXPECT_GT(bad.erreur.size(), std::string("Snapshot JSON invalide : ").size());
  const core::CommandAnswer good = registry.dispatch("maj_snapshot_wifi", {{"snapshotJson", "{}"}});
  EXPECT_EQ(*good.resultat, R"({"ok":true,"revision":2})");
}

TEST(LanAddress, UsableAddresses) {
  const std::pair<const char*, bool> cases[] = {
      {"192.168.1.20", true}, {"10.1.2.3", true},   {"0.0.0.0", false},    {"127.0.0.1", false},
      {"127.5.5.5", false},   {"169.254.3.4", false}, {"169.253.3.4", true}, {"::1", false},
      {"256.1.1.1", false},   {"1.2.3", false},     {"", false}};
  for (const auto& [address, usable] : cases) {
    SCOPED_TRACE(address);
    EXPECT_EQ(usable_lan_address(address), usable);
  }
  EXPECT_TRUE(usable_lan_address(discover_lan_address()) || discover_lan_address() == "127.0.0.1");
}

TEST(LanStatic, MarkerInjection) {
  const std::string marker(k_collaborator_marker);
  const std::pair<std::string, std::string> cases[] = {
      {"<head></head>", "<head>" + marker + "</head>"},
      {"a</head>b</head>", "a" + marker + "</head>b" + marker + "</head>"},
      {"<p>sans tête</p>", "<p>sans tête</p>" + marker},
      {"", marker},
      {"\xff</head>", "\xEF\xBF\xBD" + marker + "</head>"},
  };
  for (const auto& [page, expected] : cases) {
    SCOPED_TRACE(page);
    EXPECT_EQ(inject_marker(page), expected);
  }
}

}  // namespace
}  // namespace ovelune::lan
