// A stream reader of damaged or oversized state files: the revision and operation identifiers, nothing built in memory.
#include "lan/lan_state.hpp"

#include <deque>
#include <istream>
#include <limits>

namespace ovelune::lan {

namespace {

/// Streams through a state file keeping only the members that must survive a damaged or oversized file.
class StateScanner : public nlohmann::json_sax<Json> {
 public:
  explicit StateScanner(StateFileScan& out) : out_(out) {}

  bool null() override { return true; }
  bool boolean(bool /*value*/) override { return true; }
  bool number_integer(number_integer_t value) override {
    if (value >= 0) take_number(static_cast<std::uint64_t>(value));
    return true;
  }
  bool number_unsigned(number_unsigned_t value) override {
    take_number(value);
    return true;
  }
  bool number_float(number_float_t /*value*/, const string_t& /*text*/) override { return true; }
  bool string(string_t& value) override {
    if (ops_array_open_ && depth_ == 2) {
      out_.applied_op_uuids.push_back(std::move(value));
      if (out_.applied_op_uuids.size() > k_max_applied_ops) out_.applied_op_uuids.pop_front();
    }
    return true;
  }
  bool binary(binary_t& /*value*/) override { return true; }
  bool start_object(std::size_t /*elements*/) override {
    if (depth_ == 0) top_is_object_ = true;
    ++depth_;
    return true;
  }
  bool key(string_t& value) override {
    if (depth_ == 1 && top_is_object_) {
      top_key_ = std::move(value);
      ops_array_open_ = false;
    }
    return true;
  }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t /*elements*/) override {
    if (depth_ == 1 && top_is_object_ && top_key_ == "applied_op_uuids") {
      // A later copy of the member replaces an earlier one, as when the whole file is read.
      out_.applied_op_uuids.clear();
      ops_array_open_ = true;
    }
    ++depth_;
    return true;
  }
  bool end_array() override {
    --depth_;
    if (depth_ == 1) ops_array_open_ = false;
    return true;
  }
  bool parse_error(std::size_t /*position*/, const std::string& /*last_token*/,
                   const nlohmann::detail::exception& /*error*/) override {
    return false;
  }

 private:
  void take_number(std::uint64_t value) {
    if (depth_ == 1 && top_is_object_ && top_key_ == "revision") {
      out_.revision = std::max(out_.revision.value_or(0), value);
    }
  }

  StateFileScan& out_;
  std::size_t depth_ = 0;
  bool top_is_object_ = false;
  bool ops_array_open_ = false;
  std::string top_key_;
};

}  // namespace

StateFileScan scan_state_stream(std::istream& in) {
  StateFileScan scan;
  StateScanner scanner(scan);
  try {
    (void)Json::sax_parse(in, &scanner, nlohmann::detail::input_format_t::json, /*strict=*/false);
  } catch (const std::exception&) {
    // A read failure midway keeps what was found before it.
  }
  return scan;
}

}  // namespace ovelune::lan
