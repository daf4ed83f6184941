#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "lan/lan_state.hpp"
#include "lan/state_writer.hpp"
#include "platform/net.hpp"

namespace ovelune::lan {
namespace {

TEST(LanGroupCommit, ACompletedWriteReleasesEveryAnswerItCovers) {
  struct Step {
    const char* name;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> park;  // token, change
    std::uint64_t covered;
    std::vector<std::uint64_t> released;
  };
  // One history, step after step: writes complete while other answers are parked.
  const Step steps[] = {
      {"nothing parked", {}, 3, {}},
      {"a write before the change releases nothing", {{1, 5}}, 4, {}},
      {"the covering write releases it", {}, 5, {1}},
      {"changes made during a write share the next one", {{2, 6}, {3, 7}, {4, 7}, {5, 9}}, 8, {2, 3, 4}},
      {"released once only", {}, 8, {}},
      {"a later write covers the rest", {{6, 10}}, 12, {5, 6}},
  };
  PendingAnswers pending;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    for (const auto& [token, change] : step.park) pending.park(token, change);
    EXPECT_EQ(pending.release(step.covered), step.released);
  }
  EXPECT_TRUE(pending.empty());

  // A connection gone while waiting is never released.
  pending.park(7, 20);
  pending.park(8, 20);
  pending.forget(7);
  EXPECT_EQ(pending.release(20), std::vector<std::uint64_t>{8});
}

/// Connected pairs on loopback: the server side as the loop holds it, the client side to read.
struct Pair {
  platform::Socket server;
  platform::Socket client;
};

std::vector<Pair> connected_pairs(std::size_t count) {
  Result<platform::Socket> listener = platform::tcp_listen("127.0.0.1", 0);
  EXPECT_TRUE(listener);
  const std::uint16_t port = platform::local_port(listener.value()).value();
  std::vector<Pair> pairs;
  for (std::size_t i = 0; i < count; ++i) {
    Pair pair;
    pair.client = platform::tcp_connect("127.0.0.1", port, 2000).value();
    pair.server = std::move(platform::accept_connection(listener.value()).socket);
    EXPECT_TRUE(pair.server.valid());
    pairs.push_back(std::move(pair));
  }
  return pairs;
}

/// What the client side receives until the server side closes.
std::string received_until_closed(platform::Socket& client) {
  std::string received;
  char buffer[256];
  for (;;) {
    const platform::IoResult r = platform::receive_some(client, buffer);
    if (r.status != platform::IoStatus::Transferred) return received;
    received.append(buffer, r.bytes);
  }
}

TEST(LanDurableAnswers, TheWriteThatCoversAnAnswerSendsIt) {
  std::vector<Pair> pairs = connected_pairs(3);
  const std::string answers[] = {"reponse-1", "reponse-2", "reponse-3"};
  DurableAnswers durable;
  durable.park(1, 5, pairs[0].server, answers[0]);
  durable.park(2, 7, pairs[1].server, answers[1]);
  durable.park(3, 7, pairs[2].server, answers[2]);

  durable.deliver(6);
  const auto first = durable.take_delivered();
  ASSERT_EQ(first.size(), 1U);
  EXPECT_EQ(first[0].token, 1U);
  EXPECT_EQ(first[0].sent, answers[0].size());
  EXPECT_TRUE(durable.take_delivered().empty());  // taken once

  // A connection gone before its write completes is never written to.
  durable.forget(2);
  durable.deliver(9);
  const auto second = durable.take_delivered();
  ASSERT_EQ(second.size(), 1U);
  EXPECT_EQ(second[0].token, 3U);

  for (Pair& pair : pairs) pair.server.close();
  EXPECT_EQ(received_until_closed(pairs[0].client), answers[0]);
  EXPECT_EQ(received_until_closed(pairs[1].client), "");
  EXPECT_EQ(received_until_closed(pairs[2].client), answers[2]);
}

class StateWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / ("ovelune-writer-" + std::to_string(std::random_device{}()));
    state_->state_root = root_;
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  /// A change as a route makes it: under the lock, counted by write_state_file.
  std::uint64_t change(const std::string& op) {
    const std::lock_guard lock(*mutex_);
    state_->applied_op_uuids.push_back(op);
    write_state_file(*state_, 0);
    return state_->state_changes;
  }

  std::filesystem::path root_;
  std::shared_ptr<std::mutex> mutex_ = std::make_shared<std::mutex>();
  std::shared_ptr<LanState> state_ = std::make_shared<LanState>();
};

TEST_F(StateWriterTest, WritesOffTheCallerAndCoversEveryChangeBeforeIt) {
  StateWriter writer(mutex_, state_);
  const std::uint64_t first = change("u1");
  // Counted, not written: the caller did not touch the disk.
  EXPECT_FALSE(std::filesystem::exists(*state_file_path(*state_)));
  const std::uint64_t second = change("u2");
  writer.request(second);
  writer.wait_for(second);
  EXPECT_GE(writer.completed(), first);
  const Json file = Json::parse(std::ifstream(*state_file_path(*state_)));
  EXPECT_EQ(file["applied_op_uuids"], Json::array({"u1", "u2"}));
  EXPECT_EQ(state_file_text(*state_), file.dump());
}

TEST_F(StateWriterTest, AFailedWriteStillCompletesItsChange) {
  // A file where the folder should be: the write fails, as on a full or read-only disk.
  std::filesystem::create_directories(root_);
  std::ofstream(root_ / "MAVEKO") << "pas un dossier";
  StateWriter writer(mutex_, state_);
  const std::uint64_t made = change("u1");
  writer.request(made);
  writer.wait_for(made);  // does not hang: the answer waiting for it is released as before
  EXPECT_EQ(writer.completed(), made);
}

TEST_F(StateWriterTest, PendingWritesAreFinishedWhenItStops) {
  std::uint64_t made = 0;
  {
    StateWriter writer(mutex_, state_);
    made = change("u1");
    writer.request(made);
  }
  const Json file = Json::parse(std::ifstream(*state_file_path(*state_)));
  EXPECT_EQ(file["applied_op_uuids"], Json::array({"u1"}));
  // Without a writer, writes are made in place again.
  EXPECT_FALSE(state_->deferred_writes);
  change("u2");
  EXPECT_EQ(Json::parse(std::ifstream(*state_file_path(*state_)))["applied_op_uuids"].size(), 2U);
}

TEST(LanStateFile, TextIsWhatTheJsonWriterWrites) {
  LanState state;
  state.revision = 42;
  state.applied_op_uuids = {"a-1", "é\"\\\n\x7f", std::string("\x01", 1), ""};
  Session s;
  s.token = "t";
  s.expire_le_ms = 9;
  state.sessions = {s, s};
  Json sessions = Json::array({session_to_json(s), session_to_json(s)});
  const Json expected = {{"sessions", sessions},
                         {"applied_op_uuids", Json::array({"a-1", "é\"\\\n\x7f", std::string("\x01", 1), ""})},
                         {"revision", 42}};
  EXPECT_EQ(state_file_text(state), expected.dump());
  state.applied_op_uuids.clear();
  state.sessions.clear();
  EXPECT_EQ(state_file_text(state), R"({"applied_op_uuids":[],"revision":42,"sessions":[]})");
}

}  // namespace
}  // namespace ovelune::lan
