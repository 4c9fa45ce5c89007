#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/platform/command_line.h"

using norvane::platform::quote_windows_argument;
using norvane::platform::windows_command_line;

// What CommandLineToArgvW must split back into the argument (checked for real under Wine by
// tests/windows/windows_checks.cpp).
TEST(WindowsCommandLine, QuotesOnlyWhatNeedsItAndEscapesQuotesAndTheirBackslashes) {
  struct Case {
    std::string argument;
    std::string quoted;
  };
  const Case cases[] = {
      {"simple", "simple"},
      {"", "\"\""},
      {"avec espace", "\"avec espace\""},
      {"\ttab", "\"\ttab\""},
      {"C:\\dossier\\", "C:\\dossier\\"},                   // no blank: backslashes stay as they are
      {"C:\\Mes Documents\\", "\"C:\\Mes Documents\\\\\""},  // before the closing quote: doubled
      {"\\\\serveur\\partage du bas", "\"\\\\serveur\\partage du bas\""},  // elsewhere: as they are
      {"dit \"oui\"", "\"dit \\\"oui\\\"\""},
      {"\"", "\"\\\"\""},
      {"\\\"", "\"\\\\\\\"\""},          // \"  → one backslash doubled, then the escaped quote
      {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},  // a\\"b → four backslashes, then \"
      {"%CD%B3", "%CD%B3"},              // no shell: a percent is an ordinary character
      {"Zoé N'Diaye", "\"Zoé N'Diaye\""},
  };
  for (const auto& c : cases) EXPECT_EQ(quote_windows_argument(c.argument), c.quoted) << c.argument;
}

TEST(WindowsCommandLine, ProgramQuotedWholeThenEachArgument) {
  EXPECT_EQ(windows_command_line("C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe",
                                 {"--app=http://127.0.0.1:47821/?lancement=ab", "--user-data-dir=C:\\Users\\Zoé\\edge"}),
            "\"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe\" "
            "--app=http://127.0.0.1:47821/?lancement=ab --user-data-dir=C:\\Users\\Zoé\\edge");
  EXPECT_EQ(windows_command_line("C:\\x.exe", {}), "\"C:\\x.exe\"");
}
