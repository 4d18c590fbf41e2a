/*
 * Turns argument text into a JSON value in one pass, with a parser callback that keeps a stack of
 * the open objects and arrays. Each frame knows its own JSON pointer, so a repeated key can be
 * filed under the object holding it. Failures come back as text, not as exceptions.
 */
#include "commands/arguments.hpp"

#include <vector>

namespace tallowen::cmd {

namespace {

struct TooDeep {};

struct Frame {
  bool is_object = false;
  std::string path;
  std::set<std::string> keys;
  std::string current_key;
  // Starts at -1 because enter_child adds one before the path is read, which makes the first
  // element 0.
  long index = -1;
};

}  // namespace

std::variant<ParsedArguments, std::string> parse_arguments(std::string_view text) {
  ParsedArguments parsed;
  std::vector<Frame> stack;

  auto child_path = [&]() -> std::string {
    if (stack.empty()) return "";
    auto& top = stack.back();
    if (top.is_object) return top.path + "/" + escape_pointer_token(top.current_key);
    return top.path + "/" + std::to_string(top.index);
  };
  auto enter_child = [&] {
    if (!stack.empty() && !stack.back().is_object) ++stack.back().index;
  };

  Json::parser_callback_t callback = [&](int depth, Json::parse_event_t event, Json& value) -> bool {
    if (depth > max_json_depth) throw TooDeep{};
    switch (event) {
      case Json::parse_event_t::object_start:
      case Json::parse_event_t::array_start: {
        // Must come before child_path, which reads the parent's index. In {"a":[1,{"b":1,"b":2}]}
        // the 1 takes index 0, the inner object index 1, and the repeated b records "/a/1".
        enter_child();
        Frame frame;
        frame.is_object = event == Json::parse_event_t::object_start;
        frame.path = child_path();
        stack.push_back(std::move(frame));
        break;
      }
      case Json::parse_event_t::key: {
        auto& top = stack.back();
        top.current_key = value.get<std::string>();
        if (!top.keys.insert(top.current_key).second) parsed.duplicate_key_objects.insert(top.path);
        break;
      }
      case Json::parse_event_t::value:
        enter_child();
        break;
      case Json::parse_event_t::object_end:
      case Json::parse_event_t::array_end:
        stack.pop_back();
        break;
    }
    // Returning false would drop the value from the result.
    return true;
  };

  try {
    parsed.value = Json::parse(text.begin(), text.end(), callback, /*allow_exceptions=*/true);
  } catch (const TooDeep&) {
    return std::string("the arguments are nested more than 128 levels deep");
  } catch (const Json::exception& e) {
    return std::string("the arguments are not valid JSON: ") + e.what();
  }
  return parsed;
}

}  // namespace tallowen::cmd
