// Windows has no argument vector: a program receives one command line and splits it itself
// (CommandLineToArgvW and the C runtime share the rules). These build a line that splits back
// into exactly the given arguments. Pure text, UTF-8, testable on every OS.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace norvane::platform {

// One argument: as is when it holds no blank nor quote, else quoted, with the backslashes that
// precede a quote (or the closing quote) doubled and each quote escaped.
std::string quote_windows_argument(std::string_view argument);

// The program path quoted (its own rule: no escapes, a path never holds a quote), then each
// argument through quote_windows_argument, separated by single spaces.
std::string windows_command_line(std::string_view program, const std::vector<std::string>& arguments);

}  // namespace norvane::platform
