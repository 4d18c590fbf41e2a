// tallowen_contract: writes the page's contract (commands/contract_typescript.hpp).
//   tallowen_contract                 the text on standard output
//   tallowen_contract --write FILE    the text into FILE
//   tallowen_contract --check FILE    exit status 1 when FILE differs from the text
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include "commands/command_list.hpp"
#include "commands/contract_typescript.hpp"

int main(int argc, char** argv) {
  const std::string text = tallowen::cmd::typescript_contract(tallowen::cmd::command_table());
  if (argc == 1) {
    std::cout << text;
    return 0;
  }
  const std::string_view option = argv[1];
  if (argc != 3 || (option != "--write" && option != "--check")) {
    std::cerr << "usage: tallowen_contract [--write FILE | --check FILE]\n";
    return 2;
  }
  if (option == "--write") {
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
      std::cerr << "cannot write " << argv[2] << "\n";
      return 1;
    }
    return 0;
  }
  std::ifstream in(argv[2], std::ios::binary);
  const std::string current((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.eof() && !in) {
    std::cerr << "cannot read " << argv[2] << "\n";
    return 1;
  }
  if (current != text) {
    std::cerr << argv[2] << " differs from the command table: run `make contract` and commit it\n";
    return 1;
  }
  return 0;
}
