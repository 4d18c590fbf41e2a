#pragma once
// The command dispatcher: one table of named commands, each synchronous (run
// on the caller's thread) or asynchronous (a detached task on the shared
// runtime). Arguments are read by key in the command's order; a missing or
// malformed argument is answered with plain text and nothing runs.
//
// A module registers each command in one line, naming its use case:
//
//   table.add<&load_company_profile>("company_profile_get", Mode::Async, {"companyId"});
//
// The function returns Result<T> (T written as JSON, void as null). Its
// leading parameters may ask for what the application state holds, in any
// order: `db::Pool&` (the database), `const std::filesystem::path&` (the data
// folder) or `AppState&` (everything); the dispatcher hands them over, so no
// forwarding function is needed. A synchronous command asks for none. The
// remaining parameters are the arguments, one key each, of these types:
// std::string (text; also std::string_view), std::optional<std::string>,
// bool, std::optional<bool>, std::int64_t, an enumeration with EnumTexts
// (another text is refused as a malformed argument), fields::TextOf<E> (any
// text, which the use case checks against E's texts with its own refusal;
// the contract types it as E), or a record with a field list
// (domain/record_fields.hpp), all read by the shared JSON reader
// (infrastructure/json/records.hpp).
//
// The table also keeps the shape of each argument and of the answer
// (commands/contract.hpp), from which the page's contract is written.

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "commands/app_state.hpp"
#include "commands/contract.hpp"
#include "commands/error_json.hpp"
#include "domain/app_error.hpp"
#include "infrastructure/json/records.hpp"
#include "infrastructure/json/self_reading.hpp"
#include "infrastructure/json/strict_parse.hpp"

namespace tallowen::cmd {

using json::Json;
using json::OJson;

enum class Mode { Sync, Async };

// What goes back to the page.
struct CommandAnswer {
  enum class Kind { Success, Failure, Rejected };
  Kind kind = Kind::Success;
  // Success: the result as JSON text. Failure: the error object as JSON
  // text. Rejected: the shell's plain-text message.
  std::string body;
};

using Responder = std::function<void(CommandAnswer)>;

using ParsedArguments = json::ParsedJson;

struct Invocation {
  std::string name;
  ParsedArguments arguments;
  Responder respond;
  // Called once everything the call set off has ended: after the answer and
  // the work queued to follow it (after_answer.hpp). Optional.
  std::function<void()> finished = {};
};

// Runs the work of asynchronous commands on a fixed set of worker threads.
class TaskRuntime {
 public:
  explicit TaskRuntime(std::size_t workers);
  ~TaskRuntime();
  void spawn(std::function<void()> task);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

std::string missing_argument(std::string_view command, std::string_view key);
std::string malformed_argument(std::string_view command, std::string_view key, std::string_view reason);
std::string command_not_found(std::string_view command);

// Reads one top-level argument by its type into `out` with the shared JSON
// reader; the rejection text on failure.
template <class T>
std::optional<std::string> read_argument(std::string_view command, std::string_view key, const ParsedArguments& args,
                                         T& out) {
  const Json& object = args.value;
  auto it = object.is_object() ? object.find(std::string(key)) : object.end();
  if (it == object.end()) {
    if constexpr (fields::is_optional_v<T>) {
      out.reset();
      return std::nullopt;
    } else {
      return missing_argument(command, key);
    }
  }
  const json::ReadContext ctx{&args.duplicate_key_objects};
  if (auto err = json::read_value(*it, out, ctx, json::Path{}.child(key)))
    return malformed_argument(command, key, err->message);
  return std::nullopt;
}

class CommandTable {
 public:
  using Handler = std::function<CommandAnswer(AppState*, const ParsedArguments&)>;
  struct Entry {
    std::string name;
    Mode mode;
    std::vector<std::string> keys;
    // One per key, in the same order.
    std::vector<contract::ShapeOf> argument_shapes;
    contract::ShapeOf answer_shape = nullptr;
    Handler run;
  };

  template <auto Fn, std::size_t N>
  void add(std::string_view name, Mode mode, const std::array<std::string_view, N>& keys);
  // The keys as a braced list: add<&fn>("name", Mode::Async, {"companyId", "input"}).
  template <auto Fn, std::size_t N>
  void add(std::string_view name, Mode mode, const std::string_view (&keys)[N]) {
    std::array<std::string_view, N> list;
    for (std::size_t i = 0; i < N; ++i) list[i] = keys[i];
    add<Fn, N>(name, mode, list);
  }
  template <auto Fn>
  void add(std::string_view name, Mode mode) {
    add<Fn, 0>(name, mode, std::array<std::string_view, 0>{});
  }

  const Entry* find(std::string_view name) const;
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  void insert(Entry entry);
  std::vector<Entry> entries_;
  std::unordered_map<std::string_view, std::size_t> by_name_;
};

// Writes a database failure's own cause (SQLite's message, never an argument
// value) to standard error with the command's name; the page gets only the
// fixed sentence of the error.
void log_database_failure(std::string_view command, const AppError& error);

template <class T>
CommandAnswer answer_of(std::string_view command, const Result<T>& result) {
  if (!result) {
    if (result.error().kind == AppError::Kind::Database) log_database_failure(command, result.error());
    return {CommandAnswer::Kind::Failure, serialize_app_error(result.error()).dump()};
  }
  if constexpr (std::is_void_v<T>) return {CommandAnswer::Kind::Success, "null"};
  else return {CommandAnswer::Kind::Success, json::write_text(*result)};
}

namespace detail {
// What the application state can hand a use case.
template <class T>
inline constexpr bool is_context_v = std::is_same_v<T, AppState> || std::is_same_v<T, db::Pool> ||
                                     std::is_same_v<T, std::filesystem::path>;

template <class T>
decltype(auto) context_of(AppState& state) {
  if constexpr (std::is_same_v<T, AppState>) return (state);
  else if constexpr (std::is_same_v<T, db::Pool>) return (*state.pool);
  else return (std::as_const(state.data_dir));
}

// An argument's stored type: views are read as owned text.
template <class T>
using stored_argument_t = std::conditional_t<std::is_same_v<T, std::string_view>, std::string, T>;

template <class F>
struct fn_traits;
template <class R, class... A>
struct fn_traits<R (*)(A...)> {
  using result = R;
  using params = std::tuple<std::remove_cvref_t<A>...>;
  // How many leading parameters are context.
  static constexpr std::size_t contexts = [] {
    constexpr bool flags[] = {is_context_v<std::remove_cvref_t<A>>..., false};
    std::size_t n = 0;
    while (n < sizeof...(A) && flags[n]) ++n;
    return n;
  }();
};

template <class Tuple, std::size_t Offset, std::size_t... I>
auto tail_types(std::index_sequence<I...>)
    -> std::tuple<stored_argument_t<std::tuple_element_t<I + Offset, Tuple>>...>;
template <class Tuple, std::size_t... I>
auto head_types(std::index_sequence<I...>) -> std::tuple<std::tuple_element_t<I, Tuple>...>;
}  // namespace detail

template <auto Fn, std::size_t N>
void CommandTable::add(std::string_view name, Mode mode, const std::array<std::string_view, N>& keys) {
  using Traits = detail::fn_traits<decltype(Fn)>;
  using Params = typename Traits::params;
  constexpr std::size_t contexts = Traits::contexts;
  using Args = decltype(detail::tail_types<Params, contexts>(
      std::make_index_sequence<std::tuple_size_v<Params> - contexts>{}));
  using Contexts = decltype(detail::head_types<Params>(std::make_index_sequence<contexts>{}));
  static_assert(std::tuple_size_v<Args> == N, "one argument key per argument");

  Entry entry;
  entry.name = std::string(name);
  entry.mode = mode;
  for (auto key : keys) entry.keys.emplace_back(key);
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (entry.argument_shapes.push_back(&contract::shape_of<std::tuple_element_t<I, Args>>), ...);
  }(std::make_index_sequence<N>{});
  entry.answer_shape = &contract::shape_of<typename Traits::result::value_type>;
  entry.run = [command = entry.name, keys](AppState* state, const ParsedArguments& args) -> CommandAnswer {
    if constexpr (contexts > 0) {
      if (state == nullptr)
        return {CommandAnswer::Kind::Rejected, malformed_argument(command, "state", "the application state is not ready")};
    }
    Args values;
    std::optional<std::string> rejection;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((rejection = rejection ? rejection : read_argument(command, keys[I], args, std::get<I>(values))), ...);
    }(std::make_index_sequence<N>{});
    if (rejection) return {CommandAnswer::Kind::Rejected, *rejection};
    return [&]<std::size_t... C>(std::index_sequence<C...>) {
      return std::apply(
          [&](auto&... v) {
            return answer_of(command, Fn(detail::context_of<std::tuple_element_t<C, Contexts>>(*state)..., std::move(v)...));
          },
          values);
    }(std::make_index_sequence<contexts>{});
  };
  insert(std::move(entry));
}

class Dispatcher {
 public:
  Dispatcher(const CommandTable& table, AppState* state, std::size_t workers = 8);

  // Takes the call and answers through its responder (now for a synchronous
  // command, later from a worker for an asynchronous one), then runs the
  // work the command queued to follow its answer (after_answer.hpp) on the
  // same thread; false, having answered nothing, when no command has that
  // name.
  bool invoke(Invocation invocation);

  // Parses the argument text and invokes; an unknown name or unreadable
  // arguments are answered with plain text. `finished` as in Invocation.
  void invoke_text(std::string name, std::string_view argument_text, Responder respond,
                   std::function<void()> finished = {});

 private:
  const CommandTable& table_;
  AppState* state_;
  TaskRuntime runtime_;
};

}  // namespace tallowen::cmd
