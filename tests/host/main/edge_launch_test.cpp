/*
 * Checks the command line that starts the app window and the way each run of that window guards
 * access. The first test passes profile paths through edge_app_arguments and windows_command_line
 * and compares the exact line. The second draws keys twice with edge_window_keys and serves each
 * set through its own BrowserModeSite. It then plays requests against both with open_page and
 * cookie_set_by, while LocalAppData points the environment at an empty test folder.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "host/platform/command_line.h"
#include "src/main/browser_launch.h"
#include "src/main/edge_launch.h"
#include "tests/host/collab/fixtures.h"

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
  // The executable is quoted even without spaces, and the profile argument stays bare when it
  // holds no space. Otherwise the whole --user-data-dir argument is quoted and inner quotes become
  // \". The trailing backslash is doubled so it does not escape the closing quote.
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

namespace {

// LOCALAPPDATA pointed at a folder of the test's, restored afterwards.
class LocalAppData {
 public:
  // Saves any earlier value first so the destructor can put it back; an unset variable is
  // remembered as an empty optional.
  explicit LocalAppData(const std::filesystem::path& dir) {
    if (const char* old = std::getenv("LOCALAPPDATA")) saved_ = old;
    setenv("LOCALAPPDATA", dir.c_str(), 1);
  }
  // Unsets rather than writing an empty string when there was no earlier value, so later code sees
  // the same environment.
  ~LocalAppData() {
    if (saved_) {
      setenv("LOCALAPPDATA", saved_->c_str(), 1);
    } else {
      unsetenv("LOCALAPPDATA");
    }
  }

 private:
  std::optional<std::string> saved_;
};

// Builds a GET for the root path on the loopback host and default port. The target gains "?query"
// only when a query is given, and the cookie header is sent only when non-empty.
norvane::http::Response open_page(const norvane::BrowserModeSite& site, const std::string& query, const std::string& cookie) {
  norvane::http::Request r;
  r.method = "GET";
  r.path = "/";
  r.query = query;
  r.target = query.empty() ? "/" : "/?" + query;
  r.headers["host"] = "127.0.0.1:" + std::to_string(norvane::kBrowserModeDefaultPort);
  if (!cookie.empty()) r.headers["cookie"] = cookie;
  return site.handle(r);
}

// Keeps the "name=value" part of the first Set-Cookie header by cutting at the first ';'. With no
// ';' the whole value is kept, and with no such header the result is empty.
std::string cookie_set_by(const norvane::http::Response& response) {
  for (const auto& [name, value] : response.extra_headers) {
    if (name == "Set-Cookie") return value.substr(0, value.find(';'));
  }
  return {};
}

}  // namespace

// Two runs of the Edge window, as its profile lives through them: each run draws its own secrets
// and keeps none on disk; its launch code opens the window once; the cookie the profile kept from
// the first run opens nothing in the second.
TEST(EdgeWindow, EachRunHasItsOwnSecretsAndTheCookieDiesWithTheRun) {
  norvane::testing::TempDir dir;
  LocalAppData local(dir.path());
  norvane::CommandTable commands;
  const norvane::BrowserModeKeys first_keys = norvane::edge_window_keys();
  const norvane::BrowserModeKeys second_keys = norvane::edge_window_keys();
  EXPECT_NE(first_keys.cookie_secret, second_keys.cookie_secret);
  EXPECT_NE(first_keys.launch_code, second_keys.launch_code);
  EXPECT_NE(first_keys.token, second_keys.token);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "a secret written under the local application data";

  // Both sites share the command table and port, so their cookie name is the same, as for one
  // browser profile reused across runs.
  norvane::BrowserModeSite first(commands, norvane::kBrowserModeDefaultPort, first_keys, true);
  norvane::BrowserModeSite second(commands, norvane::kBrowserModeDefaultPort, second_keys, true);
  // Takes everything after the first '?' of the launch address. If there were none, npos + 1 would
  // wrap to 0 and return the whole address.
  const auto launch_query = [](const norvane::BrowserModeSite& site) {
    const std::string address = site.launch_address();
    return address.substr(address.find('?') + 1);
  };

  const auto opened = open_page(first, launch_query(first), "");
  ASSERT_EQ(opened.status, 200);
  const std::string cookie = cookie_set_by(opened);
  ASSERT_EQ(cookie, norvane::browser_cookie_name(norvane::kBrowserModeDefaultPort) + "=" + first_keys.cookie_secret);
  struct Case {
    const char* what;
    const norvane::BrowserModeSite& site;
    std::string query;
    std::string cookie;
    int status;
  };
  // These run after the launch above, so the first run's launch code has already been used once
  // when the second case replays it.
  const Case cases[] = {
      {"first run, its cookie", first, "", cookie, 200},
      {"first run, its launch code again", first, launch_query(first), "", 403},
      {"second run, the cookie kept from the first", second, "", cookie, 403},
      {"second run, the first run's launch code", second, launch_query(first), "", 403},
      {"second run, its own launch code", second, launch_query(second), "", 200},
  };
  for (const auto& c : cases) {
    const auto page = open_page(c.site, c.query, c.cookie);
    EXPECT_EQ(page.status, c.status) << c.what;
    // A refused page must not leak the site's token in its body.
    if (c.status != 200) {
      EXPECT_EQ(page.body.find(c.site.token()), std::string::npos) << c.what;
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}
