// Records and tables of the working copy, the small JSON readers, and the status object.
#include "lan/lan_state.hpp"

#include <algorithm>
#include <chrono>

#include "core/json_reader.hpp"
#include "lan/lan_state_detail.hpp"

namespace ovelune::lan {

using state_detail::dump;
using state_detail::active_sessions;

namespace state_detail {

// Indent -1 gives compact text on one line. ensure_ascii false keeps UTF-8 as it is. The replace
// handler puts a substitute in place of invalid UTF-8 instead of throwing.
std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

const Json* find_account_by_id(const Json& comptes, std::string_view id) {
  if (!comptes.is_array()) return nullptr;
  for (const Json& account : comptes) {
    if (account.is_object() && text_member(account, "id") == id) return &account;
  }
  return nullptr;
}

void reapply(std::map<std::string, Table>& tables, const Json& mutation) {
  // A table name not yet in the map creates a table whose value is an empty list, so the change
  // still lands there.
  Table& table = tables[text_member(mutation, "table")];
  // A table whose value is not a list stays as it is.
  if (!table.value.is_array()) return;
  table.touch();
  if (text_member(mutation, "type") == "upsert") {
    // at() throws when the mutation has no record.
    const Json& record = mutation.at("record");
    // find() builds the id index from the list as it stands before the change.
    if (const auto at = table.find(text_member(record, "id"))) {
      table.value[*at] = record;
    } else {
      table.value.push_back(record);
    }
    // The index built by find() does not hold an appended record, so the caches are dropped again.
    table.touch();
  } else {
    // Every type other than "upsert" is handled as a removal by id.
    remove_records(table, text_member(mutation, "id"));
  }
}

}  // namespace state_detail

bool has_text_id(const Json& record, std::string_view id) {
  if (!record.is_object()) return false;
  const auto it = record.find("id");
  return it != record.end() && it->is_string() && it->get_ref<const std::string&>() == id;
}

// Kept records are moved into a new list, so positions shift; touch() then drops the stale index
// and text.
void remove_records(Table& table, const std::string& id) {
  Json kept = Json::array();
  for (Json& stored : table.value) {
    if (!has_text_id(stored, id)) kept.push_back(std::move(stored));
  }
  table.value = std::move(kept);
  table.touch();
}

std::string text_member(const Json& object, std::string_view key) {
  if (!object.is_object()) return {};
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

// The library stores parsed non-negative integers as unsigned. A signed value counts only when it
// is at least 0: 5 gives 5, while -1 and 2.0 give nothing.
std::optional<std::uint64_t> uint_member(const Json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(it->get<std::int64_t>());
  return std::nullopt;
}

// Only a JSON true counts; the string "true" or the number 1 does not.
bool is_active_account(const Json& account) {
  if (!account.is_object()) return false;
  const auto it = account.find("actif");
  return it != account.end() && it->is_boolean() && it->get<bool>();
}

// Erasing a key that is absent does nothing, so partial accounts are copied as they are.
Json public_account(const Json& account) {
  Json copy = account;
  if (copy.is_object()) {
    copy.erase("sel_hex");
    copy.erase("pin_hash_hex");
    copy.erase("mot_de_passe_hash_hex");
  }
  return copy;
}

std::string iso_utc(std::uint64_t ms) {
  using namespace std::chrono;
  const sys_time<milliseconds> instant{milliseconds(ms)};
  // The day is floored, and the rest of the day is split into clock fields. For example, 1500 ms
  // gives day 0 and 1 s 500 ms, which prints as "1970-01-01T00:00:01.500Z".
  const auto day = floor<days>(instant);
  const year_month_day date{day};
  const hh_mm_ss<milliseconds> time{instant - day};
  char out[32];
  std::snprintf(out, sizeof out, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  // The date is copied out before the buffer is reused for the time.
  std::string text = out;
  std::snprintf(out, sizeof out, "T%02ld:%02ld:%02ld.%03ldZ", static_cast<long>(time.hours().count()),
                static_cast<long>(time.minutes().count()), static_cast<long>(time.seconds().count()),
                static_cast<long>(time.subseconds().count()));
  return text + out;
}

std::optional<std::size_t> Table::find(const std::string& id) const {
  if (!value.is_array()) return std::nullopt;
  // The index is built on first use and kept until touch(). try_emplace keeps the first position
  // of a duplicate id. Records that are not objects, or whose id is not text, are skipped.
  if (!index) {
    index.emplace();
    for (std::size_t i = 0; i < value.size(); ++i) {
      const Json& record = value[i];
      if (record.is_object()) {
        const auto it = record.find("id");
        if (it != record.end() && it->is_string()) index->try_emplace(it->get<std::string>(), i);
      }
    }
  }
  const auto it = index->find(id);
  if (it == index->end()) return std::nullopt;
  return it->second;
}

const std::string& Table::serialised() const {
  // The text is kept until touch() resets it.
  if (!text) text = dump(value);
  return *text;
}

Json status_json(const LanState& state, bool active, std::uint64_t now_ms) {
  return {{"actif", active},
          {"ip", state.ip},
          {"port", state.port},
          {"url_base", active ? "http://" + state.ip + ":" + std::to_string(state.port) : std::string()},
          {"sessions", active_sessions(state, now_ms)},
          {"revision", state.revision},
          {"erreur_stockage", state.durability.error},
          {"mutations_en_attente", pending_count(state)}};
}

}  // namespace ovelune::lan
