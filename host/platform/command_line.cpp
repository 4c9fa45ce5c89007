/*
 * Builds a Windows command line from a program path and arguments. Each argument is quoted only
 * when it is empty or holds a blank or quote. Backslashes and quotes are escaped so the receiver's
 * split returns the same strings.
 */
#include "host/platform/command_line.h"

namespace norvane::platform {

std::string quote_windows_argument(std::string_view argument) {
  // An empty argument falls through and becomes "", so it still counts as one argument.
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) return std::string(argument);
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count only before a quote: there each one needs its own escape.
    if (c == '"') {
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    out += c;
    backslashes = 0;
  }
  out.append(backslashes * 2, '\\');  // before the closing quote
  out += '"';
  return out;
}

std::string windows_command_line(std::string_view program, const std::vector<std::string>& arguments) {
  std::string line;
  line.reserve(program.size() + 2);
  line += '"';
  line += program;
  line += '"';
  for (const auto& argument : arguments) {
    line += ' ';
    line += quote_windows_argument(argument);
  }
  return line;
}

}  // namespace norvane::platform
