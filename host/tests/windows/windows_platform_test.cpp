// The Windows platform layer on Windows itself (run under Wine here): accented paths from the
// environment, the registry's machine identifier, replacements under readers, socket handles reused.
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "commands/file_commands.hpp"
#include "core/file_names.hpp"
#include "core/paths.hpp"
#include "platform/files.hpp"
#include "platform/folders.hpp"
#include "platform/net.hpp"
#include "platform/platform.hpp"

namespace ovelune::platform {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class WindowsFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / (L"ovelune-é-" + std::to_wstring(std::random_device{}()));
    fs::create_directories(root_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  fs::path root_;
};

// A variable set to an accented folder reaches the file commands as that folder, not as its
// narrow-code-page spelling.
TEST_F(WindowsFiles, SavesUnderAnAccentedUserProfile) {
  const fs::path profile = root_ / L"Éloïse Ñandú";
  ASSERT_TRUE(::SetEnvironmentVariableW(L"USERPROFILE", profile.c_str()));
  const auto read_back = environment("USERPROFILE");
  ASSERT_TRUE(read_back.has_value());
  EXPECT_EQ(core::path_from_utf8(*read_back), profile);

  const Result<std::string> saved =
      commands::save_local_file({"Dossier", "fiche été.pdf", "TWFu", false}, platform::base_folder());
  ASSERT_TRUE(saved.ok()) << saved.erreur();
  const fs::path expected = profile / L"Documents" / L"Dossier" / L"fiche _t_.pdf";
  EXPECT_EQ(core::path_from_utf8(saved.value()), expected);
  EXPECT_EQ(read_all(expected), "Man");
  ::SetEnvironmentVariableW(L"USERPROFILE", nullptr);
  EXPECT_FALSE(environment("USERPROFILE").has_value());
}

// The identifier is the one Windows' own registry tool prints.
TEST(WindowsMachine, IdentifierIsTheRegistrysMachineGuid) {
  FILE* pipe = ::_wpopen(L"reg query \"HKLM\\SOFTWARE\\Microsoft\\Cryptography\" /v MachineGuid", L"r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  std::array<char, 512> buffer{};
  while (std::fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr) out += buffer.data();
  ::_pclose(pipe);
  const auto line_start = out.find("MachineGuid");
  ASSERT_NE(line_start, std::string::npos) << out;
  std::string line = out.substr(line_start, out.find('\n', line_start) - line_start);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  const std::string guid = line.substr(line.find_last_of(' ') + 1);
  EXPECT_EQ(machine_identifier(), guid);
  EXPECT_EQ(guid.size(), 36U);
}

// A reader holds the file for a moment (as an antivirus scanning it would): the replacement waits for
// it within its retry window instead of failing, whatever the reader's sharing.
TEST_F(WindowsFiles, ReplacesAFileThatAReaderHoldsForAMoment) {
  const fs::path file = root_ / L"état" / L"wifi_state.json";
  ASSERT_TRUE(write_file_atomically(file, "un"));
  int round = 0;
  for (const DWORD sharing : {DWORD{FILE_SHARE_READ}, DWORD{FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE}}) {
    SCOPED_TRACE(sharing);
    HANDLE reader = ::CreateFileW(file.c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    std::thread release([reader] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      ::CloseHandle(reader);
    });
    FileReplacer replacer(file);
    const std::string content = "contenu " + std::to_string(++round);
    const Statut replaced = replacer.replace(content);
    release.join();
    ASSERT_TRUE(replaced.ok()) << replaced.erreur();
    EXPECT_EQ(read_small_file(file, 100), content);
  }
  // Only the file is left: no temporary beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

// Windows hands a closed socket's handle to the next one: a socket closed while watched must not pass
// its token on.
TEST(WindowsPoller, AClosedSocketsTokenIsNotInherited) {
  Result<Poller> made = Poller::create();
  ASSERT_TRUE(made.ok()) << made.erreur();
  Poller poller = std::move(made).value();
  Result<Socket> first = tcp_listen("127.0.0.1", 0);
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(poller.watch(first.value(), 1, true, false));
  const std::intptr_t handle = first.value().handle();
  first.value().close();

  Result<Socket> second = tcp_listen("127.0.0.1", 0);
  ASSERT_TRUE(second.ok());
  ASSERT_TRUE(set_nonblocking(second.value()));
  // Refused if the closed socket were still watched under the same handle value.
  ASSERT_TRUE(poller.watch(second.value(), 2, true, false)) << "handle " << handle;
  const Result<std::uint16_t> port = local_port(second.value());
  ASSERT_TRUE(port.ok());
  Result<Socket> client = tcp_connect("127.0.0.1", port.value(), 2000);
  ASSERT_TRUE(client.ok()) << client.erreur();
  std::vector<Poller::Event> events;
  for (int i = 0; i < 50 && events.empty(); ++i) poller.wait(100, events);
  ASSERT_EQ(events.size(), 1U);
  EXPECT_EQ(events[0].token, 2U);
  EXPECT_TRUE(events[0].readable);

  // A wake-up from another thread ends a wait without an event.
  std::thread waker([&poller] { poller.wake(); });
  poller.wait(-1, events);
  waker.join();
}

TEST(WindowsRandom, FillsFromTheSystemSource) {
  std::array<std::byte, 64> a{};
  std::array<std::byte, 64> b{};
  ASSERT_TRUE(fill_random(a));
  ASSERT_TRUE(fill_random(b));
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace ovelune::platform
