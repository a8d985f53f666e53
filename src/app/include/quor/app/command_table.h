// The 134 commands the back end answers: name, argument keys and types in parameter order, what the shell
// hands besides, sync or task, result type, and the subsystem that gives the behaviour. The dispatcher
// reads arguments from this table, so a command cannot be wired with other keys than these.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "quor/app/args.h"

namespace quor::app {

// Values the shell hands a command besides its arguments.
enum class Handed : std::uint8_t {
  kAppState,
  kPendingSignIn,
  kConvertState,
  kStayAwake,
  kApp,      // the application handle
  kWindow,   // the calling window
  kWebview,  // the calling webview
};

// The parameter name of a handed value, used in the message for a state that is not managed.
std::string_view parameter_name(Handed h);

enum class Mode : std::uint8_t { kSync, kTask };

struct ArgDef {
  std::string_view key;
  ArgType type;
};

inline constexpr std::size_t kMaxArgs = 7;
inline constexpr std::size_t kMaxHanded = 2;

struct CommandRow {
  std::string_view name;
  std::array<ArgDef, kMaxArgs> arg_list{};
  std::uint8_t arg_count = 0;
  std::array<Handed, kMaxHanded> handed_list{};
  std::uint8_t handed_count = 0;
  Mode mode = Mode::kSync;
  // As the table writes it: "text or null", "`PresentationInfo`", "raw binary body", ...
  std::string_view result;
  std::uint8_t subsystem = 0;

  constexpr std::span<const ArgDef> args() const { return {arg_list.data(), arg_count}; }
  constexpr std::span<const Handed> handed() const { return {handed_list.data(), handed_count}; }
  // The one command whose answer is the bytes themselves, not JSON.
  constexpr bool raw_result() const { return result == "raw binary body"; }
};

inline constexpr std::size_t kCommandCount = 134;

std::span<const CommandRow> command_table();

// The row whose name is `name` byte for byte, or null.
const CommandRow* find_command(std::string_view name);

}  // namespace quor::app
