#pragma once
// The page's contract as TypeScript, written from the command table
// (ui/src/api/generated/contract.ts is this text; `make contract` rewrites it).
//
// The text holds:
// - one type per enumeration: the union of its texts;
// - one interface per record, named after the C++ type (its namespace's last
//   part in front only where two records share a name). A record sent as an
//   answer is written with every key, an optional field as `T | null`; a
//   record read from arguments lets an optional field be left out
//   (`key?: T | null`) and a defaulted one too (`key?: T`). A record used
//   both ways has its argument form named with "Arguments" after its name;
// - `Commands`: per command, in the table's order, its arguments (by key)
//   and its answer;
// - the runtime descriptor of every answer (`answerShapes`, `recordShapes`,
//   `enumTexts`), read by the page's strict answer reader.
// The same table always gives the same text. Pure; any thread.

#include <string>

#include "commands/dispatcher.hpp"

namespace tallowen::cmd {

std::string typescript_contract(const CommandTable& table);

}  // namespace tallowen::cmd
