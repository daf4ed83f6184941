// The reference for a snapshot line through the console: read the line, parse it with nlohmann,
// then parse the snapshot text it carries, and answer one short line. Nothing else.
#include <nlohmann/json.hpp>

#include <iostream>
#include <string>

int main() {
  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    const nlohmann::json request = nlohmann::json::parse(line);
    const nlohmann::json snapshot =
        nlohmann::json::parse(request["arguments"]["snapshotJson"].get_ref<const std::string&>());
    std::cout << "{\"ok\":true,\"resultat\":\"" << snapshot.size() << "\"}\n" << std::flush;
  }
}
