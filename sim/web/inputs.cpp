/*
 * Checks request bodies and turns each into one Input or a Refusal, then passes accepted inputs
 * between threads through a locked queue. A parser tests the body's shape first, which fails with
 * 400, and its values after that, which fail with 422, so the value checks can read the keys
 * without testing for them again.
 */
#include "sim/web/inputs.h"

#include <cmath>
#include <initializer_list>
#include <nlohmann/json.hpp>

namespace sim::web {

namespace {

using nlohmann::json;

constexpr int kBadRequest = 400;
constexpr int kUnprocessable = 422;

// The body as a JSON object with exactly the given keys, or a refusal.
std::variant<json, Refusal> object_with(std::string_view body, std::initializer_list<const char *> keys) {
  // With exceptions turned off, text that does not parse comes back as a discarded value.
  json j = json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return Refusal{kBadRequest, "the body is not a JSON object"};
  for (const char *key : keys)
    if (!j.contains(key)) return Refusal{kBadRequest, std::string("the request needs \"") + key + "\""};
  // The keys asked for are all there by now, so a different count means extra ones.
  if (j.size() != keys.size()) return Refusal{kBadRequest, "the request has keys it does not use"};
  return j;
}

}  // namespace

std::variant<Input, Refusal> parse_button(std::string_view body, const BoardDescription &board) {
  auto parsed = object_with(body, {"button", "pressed"});
  if (auto *r = std::get_if<Refusal>(&parsed)) return *r;
  const json &j = std::get<json>(parsed);
  if (!j["button"].is_string() || !j["pressed"].is_boolean())
    return Refusal{kBadRequest, "\"button\" is a name and \"pressed\" true or false"};
  const std::string button = j["button"].get<std::string>();
  if (!board.has_button(button))
    return Refusal{kUnprocessable, "the " + board.board + " board has no button " + button};
  return Input{ButtonInput{button, j["pressed"].get<bool>()}};
}

// {"input": N, "volts": V} or {"input": N, "signal": SIGNAL}; a SIGNAL from the
// page names no file: a request must not make the runner read one.
std::variant<Input, Refusal> parse_analog(std::string_view body, const BoardDescription &board) {
  // Parsed once just to choose the key to ask for. A body with both "signal" and "volts" is then
  // refused, as it has three keys where two are allowed.
  const json peek = json::parse(body, nullptr, false);
  const bool signal = peek.is_object() && peek.contains("signal");
  auto parsed = object_with(body, {"input", signal ? "signal" : "volts"});
  if (auto *r = std::get_if<Refusal>(&parsed)) return *r;
  const json &j = std::get<json>(parsed);
  if (!j["input"].is_number_integer() || (signal ? !j["signal"].is_string() : !j["volts"].is_number()))
    return Refusal{kBadRequest, "\"input\" is a whole number and \"volts\" a number or \"signal\" a SIGNAL"};
  // Kept signed for the range check: -1 would become a large number as unsigned.
  const long long input = j["input"].get<long long>();
  if (input < 0 || input >= static_cast<long long>(board.analog_inputs))
    return Refusal{kUnprocessable, "the " + board.board + " board has no analog input " + std::to_string(input)};
  if (signal) {
    std::string why;
    const auto s = parse_analog_signal(j["signal"].get<std::string>(), why, false);
    if (!s) return Refusal{kUnprocessable, why};
    return Input{AnalogInputSet{static_cast<unsigned>(input), *s}};
  }
  const double volts = j["volts"].get<double>();
  // -0 is refused as the command line refuses it: no voltage has a sign.
  if (!std::isfinite(volts) || std::signbit(volts) || volts > board.max_volts)
    return Refusal{kUnprocessable, "volts out of range (0 to " + nlohmann::json(board.max_volts).dump() + " V)"};
  return Input{AnalogInputSet{static_cast<unsigned>(input), AnalogSignal::constant(volts)}};
}

std::variant<Input, Refusal> parse_control(std::string_view body) {
  json j = json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object() || !j.contains("action") || !j["action"].is_string())
    return Refusal{kBadRequest, "the request needs an \"action\""};
  const std::string action = j["action"].get<std::string>();
  if (action == "speed") {
    if (j.size() != 2 || !j.contains("speed"))
      return Refusal{kBadRequest, "\"speed\" needs a \"speed\": 1, 10 or \"max\""};
    const json &speed = j["speed"];
    if (speed == "max") return Input{SpeedInput{0}};
    // The integer test is needed because 1.0 compares equal to 1.
    if (speed.is_number_integer() && (speed == 1 || speed == 10)) return Input{SpeedInput{speed.get<unsigned>()}};
    return Refusal{kUnprocessable, "the speeds are 1, 10 and \"max\""};
  }
  // Tested before the action's name, so an unknown action with an extra key gets 400, not 422.
  if (j.size() != 1) return Refusal{kBadRequest, "the request has keys it does not use"};
  if (action == "pause") return Input{RunControl::kPause};
  if (action == "resume") return Input{RunControl::kResume};
  if (action == "reset") return Input{RunControl::kReset};
  return Refusal{kUnprocessable, "unknown action '" + action + "'"};
}

void InputQueue::push(Input input) {
  {
    std::lock_guard lock(mutex_);
    queued_.push_back(std::move(input));
  }
  // The lock is released first, so the woken thread need not wait for it.
  arrived_.notify_one();
}

std::vector<Input> InputQueue::take(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  // The predicate keeps a spurious wake from ending the wait early; with a wait of zero the queue
  // is taken as it stands.
  if (queued_.empty() && wait.count() > 0) arrived_.wait_for(lock, wait, [this] { return !queued_.empty(); });
  std::vector<Input> taken;
  // Swapping hands over everything and leaves the queue empty in one step under the lock.
  taken.swap(queued_);
  return taken;
}

}  // namespace sim::web
