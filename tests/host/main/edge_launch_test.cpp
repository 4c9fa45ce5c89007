#include <gtest/gtest.h>

#include <string>

#include "host/platform/command_line.h"
#include "src/main/edge_launch.h"

// The whole line Windows receives to open the window: the profile path is one argument whatever
// the user's name holds.
TEST(EdgeLaunch, CommandLineKeepsTheProfilePathOneArgument) {
  struct Case {
    std::string edge;
    std::string profile;
    std::string line;
  };
  const std::string tail = " --window-size=1200,800 --no-first-run --no-default-browser-check";
  const std::string app = " --app=http://127.0.0.1:47821/?lancement=0a1b";
  const Case cases[] = {
      {"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe",
       "C:\\Users\\hotel\\AppData\\Local\\ORVELA\\com.orvela.norvane\\edge",
       "\"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe\"" + app +
           " --user-data-dir=C:\\Users\\hotel\\AppData\\Local\\ORVELA\\com.orvela.norvane\\edge" + tail},
      {"C:\\Edge\\msedge.exe", "C:\\Users\\Zoé N'Diaye\\AppData\\Local\\ORVELA\\com.orvela.norvane\\edge",
       "\"C:\\Edge\\msedge.exe\"" + app +
           " \"--user-data-dir=C:\\Users\\Zoé N'Diaye\\AppData\\Local\\ORVELA\\com.orvela.norvane\\edge\"" + tail},
      {"C:\\Edge\\msedge.exe", "C:\\Users\\Jean \"Jo\"\\Local\\",
       "\"C:\\Edge\\msedge.exe\"" + app + " \"--user-data-dir=C:\\Users\\Jean \\\"Jo\\\"\\Local\\\\\"" + tail},
      {"C:\\Edge\\msedge.exe", "C:\\Users\\Đặng Thị\\edge",
       "\"C:\\Edge\\msedge.exe\"" + app + " \"--user-data-dir=C:\\Users\\Đặng Thị\\edge\"" + tail},
  };
  const norvane::AppSettings settings;
  for (const auto& c : cases) {
    const auto arguments = norvane::edge_app_arguments("http://127.0.0.1:47821/?lancement=0a1b", c.profile, settings);
    EXPECT_EQ(norvane::platform::windows_command_line(c.edge, arguments), c.line) << c.profile;
  }
}
