#pragma once
// Runs the Poppler and qpdf command-line tools on a written PDF file, for
// checks of what a reader of the file gets back.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

extern char** environ;

namespace tallowen::testing {

struct ToolResult {
  int exit_code = -1;
  std::string output;  // standard output
};

// Runs `args` (the first is the program, looked up on PATH) and collects its
// standard output; standard error is discarded.
inline ToolResult run_tool(std::vector<std::string> args) {
  ToolResult result;
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return result;
  }
  char buffer[65536];
  ssize_t n = 0;
  while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// What the reading tools make of one written file.
struct Reading {
  int qpdf_exit = -1;
  std::vector<std::string> fonts;  // pdffonts rows below its heading
  std::string info;                // pdfinfo
  std::string text;                // pdftotext, UTF-8
};

inline Reading read_back(const TempDir& dir, const std::string& bytes) {
  const std::string path = dir.file("document.pdf");
  write_file(path, bytes);
  Reading reading;
  reading.qpdf_exit = run_tool({"qpdf", "--check", path}).exit_code;
  std::istringstream fonts(run_tool({"pdffonts", path}).output);
  std::string line;
  for (int row = 0; std::getline(fonts, line); ++row) {
    if (row >= 2 && !line.empty()) reading.fonts.push_back(line);
  }
  reading.info = run_tool({"pdfinfo", "-enc", "UTF-8", path}).output;
  reading.text = run_tool({"pdftotext", "-enc", "UTF-8", path, "-"}).output;
  return reading;
}

// The one font row: embedded, subset, with a Unicode map.
inline void expect_one_subset_font(const Reading& reading) {
  ASSERT_EQ(reading.fonts.size(), 1u) << "fonts:\n" << reading.fonts.size();
  std::istringstream row(reading.fonts[0]);
  std::vector<std::string> columns;
  for (std::string column; row >> column;) columns.push_back(column);
  ASSERT_GE(columns.size(), 7u);
  EXPECT_NE(columns[0].find("+NotoSansCJKsc"), std::string::npos) << reading.fonts[0];
  const std::size_t emb = columns.size() - 5;  // name, type words, encoding, emb, sub, uni, object, generation
  EXPECT_EQ(columns[emb], "yes") << reading.fonts[0];
  EXPECT_EQ(columns[emb + 1], "yes") << reading.fonts[0];
  EXPECT_EQ(columns[emb + 2], "yes") << reading.fonts[0];
}

inline std::string without_blanks(std::string text) {
  std::erase_if(text, [](char c) { return c == ' ' || c == '\n' || c == '\f'; });
  return text;
}

inline std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

}  // namespace tallowen::testing
