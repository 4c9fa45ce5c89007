/*
 * Tests browser mode, where the host serves the UI and a command endpoint over local HTTP.
 * BrowserModeSite::handle takes a parsed request and checks its Host header first. For a page it
 * then needs either the single-use launch code in the query or the cookie secret. For
 * /__host/invoke it needs the token header and an acceptable Origin, if one is sent, before
 * passing the body to the CommandTable and mapping the result to a status. The socket tests run
 * the same site behind http::Server to check body caps and early refusals. The last tests cover
 * how an installation chooses and keeps its port, and the cookie and query helpers.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "src/main/browser_launch.h"
#include "src/main/browser_mode.h"
#include "src/main/window.h"
#include "tests/host/collab/fixtures.h"
#include "tests/host/collab/test_client.h"

using nlohmann::json;
using norvane::BrowserModeSite;
using norvane::CommandResult;
using norvane::CommandTable;

namespace {

// The fixed port every site in these tests claims; the Host headers, the origins and the cookie
// name all carry it.
constexpr std::uint16_t kPort = 47821;
const std::string kToken(64, 'a');
const std::string kCode(32, 'c');
const std::string kSecret(64, 'e');
// The cookie name ends in the port, so a site on another port ignores this cookie, as the 47822
// case below shows.
const std::string kCookie = "orvela_hote_47821=" + kSecret;

// Each test gets a fresh site over a table with three commands. echo returns args.v, rien returns
// nothing and refus always fails, so each of those result kinds reaches handle.
class BrowserMode : public ::testing::Test {
 protected:
  BrowserMode() : site_(table_, kPort, {kToken, kCode, kSecret}) {
    table_.add("echo", [](const json& args) { return CommandResult::text(norvane::arg_string(args, "v")); });
    table_.add("rien", [](const json&) { return CommandResult::none(); });
    table_.add("refus", [](const json&) { return CommandResult::error("Refusé."); });
  }

  // Builds a request the way the server would hand it over, but leaves query empty. A missing host
  // header defaults to this site's own address, so tests that do not care about Host still pass
  // that check.
  static norvane::http::Request request(std::string method, std::string path, std::map<std::string, std::string> headers,
                                        std::string body = "") {
    norvane::http::Request r;
    r.method = std::move(method);
    r.target = path;
    r.path = std::move(path);
    r.headers = std::move(headers);
    if (!r.headers.count("host")) r.headers["host"] = "127.0.0.1:47821";
    r.body = std::move(body);
    return r;
  }

  // Posts body to the command endpoint with exactly the given headers, plus the default Host.
  norvane::http::Response call(const std::string& body, std::map<std::string, std::string> headers) {
    return site_.handle(request("POST", "/__host/invoke", std::move(headers), body));
  }

  CommandTable table_;
  BrowserModeSite site_;
};

}  // namespace

TEST_F(BrowserMode, InvokeAnswersEveryOutcomeWithItsStatus) {
  struct Case {
    std::string body;
    std::map<std::string, std::string> headers;
    int status;
    json reply;
  };
  const std::map<std::string, std::string> good{{"x-orvela-host-token", kToken}};
  // The status follows the outcome: a command that returns nothing gives 200 with a null resultat,
  // a command error 400, and an unknown command 404 with its name in the text. A wrong token or
  // one a character short gives 401, and a foreign origin 403.
  const Case cases[] = {
      {R"({"cmd":"echo","args":{"v":"é"}})", good, 200, {{"ok", true}, {"resultat", "é"}}},
      {R"({"cmd":"rien"})", good, 200, {{"ok", true}, {"resultat", nullptr}}},
      {R"({"cmd":"refus","args":{}})", good, 400, {{"ok", false}, {"erreur", "Refusé."}}},
      {R"({"cmd":"absente","args":{}})", good, 404, {{"ok", false}, {"erreur", "Commande hôte inconnue : absente"}}},
      {"pas du json", good, 400, {{"ok", false}, {"erreur", "Appel de l'hôte invalide."}}},
      {R"({"cmd":"echo"})", {}, 401, {{"ok", false}, {"erreur", "Jeton de l'hôte manquant ou invalide."}}},
      {R"({"cmd":"echo"})", {{"x-orvela-host-token", std::string(64, 'b')}}, 401,
       {{"ok", false}, {"erreur", "Jeton de l'hôte manquant ou invalide."}}},
      {R"({"cmd":"echo"})", {{"x-orvela-host-token", kToken.substr(1)}}, 401,
       {{"ok", false}, {"erreur", "Jeton de l'hôte manquant ou invalide."}}},
      {R"({"cmd":"echo"})", {{"x-orvela-host-token", kToken}, {"origin", "http://evil.test"}}, 403,
       {{"ok", false}, {"erreur", "Origine refusée."}}},
      {R"({"cmd":"echo"})", {{"x-orvela-host-token", kToken}, {"origin", "http://127.0.0.1:47822"}}, 403,
       {{"ok", false}, {"erreur", "Origine refusée."}}},
      {R"({"cmd":"echo","args":{"v":"ok"}})", {{"x-orvela-host-token", kToken}, {"origin", "http://localhost:47821"}},
       200, {{"ok", true}, {"resultat", "ok"}}},
  };
  for (const auto& c : cases) {
    auto response = call(c.body, c.headers);
    EXPECT_EQ(response.status, c.status) << c.body;
    EXPECT_EQ(response.content_type, "application/json; charset=utf-8");
    // Parsing without exceptions turns a body that is not JSON into a discarded value, which fails
    // the comparison instead of aborting the loop.
    EXPECT_EQ(json::parse(response.body, nullptr, false), c.reply) << response.body;
  }
}

TEST_F(BrowserMode, ServerCarriesATenMebibyteFileToTheBridge) {
  // Saving a large PDF or backup sends the whole file as Base64 in one call.
  table_.add("taille", [](const json& args) {
    return CommandResult::text(std::to_string(norvane::arg_string(args, "v").size()));
  });
  norvane::http::Server server;
  // The test connects to whatever server.port() reports, while the Host header below names 47821,
  // the port the site checks against.
  auto started = server.start(norvane::browser_mode_server_options(site_, 0),
                              [this](const norvane::http::Request& r) { return site_.handle(r); });
  ASSERT_TRUE(started) << started.error().system_message;
  // Ten MiB of one character makes a body over twice http::kMaxBodyBytes, so a 200 shows that
  // browser_mode_server_options lets such bodies through.
  const std::string file(std::size_t{10} << 20, 'Q');
  const std::string body = R"({"cmd":"taille","args":{"v":")" + file + R"("}})";
  ASSERT_GT(body.size(), norvane::http::kMaxBodyBytes * 2);
  auto reply = norvane::testing::http_post(server.port(), "/__host/invoke", body,
                                           "Host: 127.0.0.1:47821\r\nX-Orvela-Host-Token: " + kToken + "\r\n");
  server.stop();
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(reply.json(), (json{{"ok", true}, {"resultat", std::to_string(file.size())}}));
}

TEST_F(BrowserMode, RequestsForAnotherHostAreRefused) {
  // A page of another site that rebinds its name to 127.0.0.1 still sends its own Host.
  for (std::string host : {"evil.test:47821", "127.0.0.1:47822", "127.0.0.1", "", "192.168.1.2:47821"}) {
    auto page = site_.handle(request("GET", "/", {{"host", host}}));
    EXPECT_EQ(page.status, 403) << host;
    EXPECT_EQ(page.body.find(kToken), std::string::npos);
    auto bridge = call(R"({"cmd":"echo"})", {{"host", host}, {"x-orvela-host-token", kToken}});
    EXPECT_EQ(bridge.status, 403) << host;
  }
  // Host matching ignores case, so LOCALHOST:47821 with the cookie opens the page.
  EXPECT_EQ(site_.handle(request("GET", "/", {{"host", "LOCALHOST:47821"}, {"cookie", kCookie}})).status, 200);
}

TEST_F(BrowserMode, StartPageCarriesThisRunsTokenAtEveryAppAddress) {
  // The token must sit in a meta tag placed immediately before </head>.
  const std::string meta = "<meta name=\"orvela-host-token\" content=\"" + kToken + "\" /></head>";
  // The root, the index file itself and a client-side route all get the start page with the token.
  for (std::string path : {"/", "/index.html", "/reglages/affichage"}) {
    // Another cookie placed ahead of this one checks that the cookie header is split into pairs
    // rather than matched whole.
    auto page = site_.handle(request("GET", path, {{"cookie", "autre=1; " + kCookie}}));
    EXPECT_EQ(page.status, 200) << path;
    EXPECT_EQ(page.content_type, "text/html; charset=utf-8");
    EXPECT_NE(page.body.find(meta), std::string::npos) << path;
    EXPECT_EQ(page.body.find("orvela-wifi-host"), std::string::npos);
  }
}

// The Edge window's site: its pages say they are open, and only calls with the token count.
TEST_F(BrowserMode, PagesOfTheEdgeWindowAnnounceTheirPresence) {
  // The extra true argument makes this site put a presence script into its pages and record when
  // token-bearing calls arrive; site_, built without it, serves no such script.
  BrowserModeSite watched(table_, kPort, {kToken, kCode, kSecret}, true);
  EXPECT_EQ(site_.handle(request("GET", "/", {{"cookie", kCookie}})).body.find("/__host/presence"), std::string::npos);
  const auto page = watched.handle(request("GET", "/", {{"cookie", kCookie}}));
  const auto meta = page.body.find("<meta name=\"orvela-host-token\"");
  const auto script = page.body.find("fetch('/__host/presence'");
  ASSERT_NE(script, std::string::npos);
  EXPECT_LT(meta, script);  // the script reads the token from the tag before it

  // last_page_call_ms stays 0 until a presence or invoke call is accepted; refused tokens and
  // wrong methods leave it untouched.
  EXPECT_EQ(watched.last_page_call_ms(), 0);
  EXPECT_EQ(watched.handle(request("POST", "/__host/presence", {})).status, 401);
  EXPECT_EQ(watched.handle(request("POST", "/__host/presence", {{"x-orvela-host-token", kToken.substr(1)}})).status, 401);
  EXPECT_EQ(watched.handle(request("GET", "/__host/presence", {{"x-orvela-host-token", kToken}})).status, 405);
  EXPECT_EQ(watched.last_page_call_ms(), 0);
  // An accepted presence ping answers 204 and stamps the time.
  EXPECT_EQ(watched.handle(request("POST", "/__host/presence", {{"x-orvela-host-token", kToken}})).status, 204);
  const auto seen = watched.last_page_call_ms();
  EXPECT_GT(seen, 0);
  // The 5 ms pause makes the invoke call's stamp strictly later, which shows that accepted invoke
  // calls update the same time.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(watched.handle(request("POST", "/__host/invoke", {{"x-orvela-host-token", kToken}}, R"({"cmd":"rien"})")).status,
            200);
  EXPECT_GT(watched.last_page_call_ms(), seen);
}

TEST_F(BrowserMode, OtherMethodsAndHostPathsAreRefused) {
  // A known host path with the wrong method gives 405, and an unknown one 404. DELETE on a page is
  // 405, and a path containing .. finds no asset.
  EXPECT_EQ(site_.handle(request("GET", "/__host/invoke", {})).status, 405);
  EXPECT_EQ(site_.handle(request("GET", "/__host/autre", {})).status, 404);
  EXPECT_EQ(site_.handle(request("DELETE", "/", {})).status, 405);
  EXPECT_EQ(site_.handle(request("GET", "/assets/../x.js", {})).status, 404);
}

// ---- over a real socket, as `--serve` runs ---------------------------------------------------------

class BrowserModeServer : public BrowserMode {
 protected:
  // Each socket test starts a real server around site_ on the port the server reports. The Host
  // header sent still claims 47821, so the site's host check passes.
  void SetUp() override {
    auto started = server_.start(norvane::browser_mode_server_options(site_, 0),
                                 [this](const norvane::http::Request& r) { return site_.handle(r); });
    ASSERT_TRUE(started) << started.error().system_message;
  }
  // Sends a GET with this site's Host header and, when one is given, a single Cookie header.
  norvane::testing::RawResponse get(const std::string& target, const std::string& cookie = "") {
    return norvane::testing::http_get(server_.port(), target,
                                      "Host: 127.0.0.1:47821\r\n" + (cookie.empty() ? "" : "Cookie: " + cookie + "\r\n"));
  }
  norvane::http::Server server_;
};

TEST_F(BrowserModeServer, TheLaunchCodeOpensOnceThenTheCookieOpens) {
  const std::string meta = "<meta name=\"orvela-host-token\" content=\"" + kToken + "\" />";
  EXPECT_EQ(site_.launch_address(), "http://127.0.0.1:47821/?lancement=" + kCode);
  struct Case {
    std::string target;
    std::string cookie;
    bool opens;
    bool sets_cookie;
    const char* why;
  };
  // Order matters: the third case spends the code, so the fourth, sending the same code, is
  // refused. A cookie for port 47822 is ignored rather than treated as a failure, so the code
  // still opens the page.
  const Case cases[] = {
      {"/", "", false, false, "bare address"},
      {"/?lancement=" + std::string(32, 'd'), "", false, false, "wrong code"},
      {"/?lancement=" + kCode, "orvela_hote_47822=" + kSecret, true, true, "the code, once (another port's cookie is none)"},
      {"/?lancement=" + kCode, "", false, false, "the code again"},
      {"/reglages", "orvela_hote_47821=" + std::string(64, 'f'), false, false, "wrong cookie"},
      {"/reglages", kCookie, true, false, "cookie"},
      {"/index.html?lancement=" + kCode, kCookie, true, false, "cookie with the used code"},
  };
  for (const auto& c : cases) {
    auto r = get(c.target, c.cookie);
    EXPECT_EQ(r.status, c.opens ? 200 : 403) << c.why;
    // The token appears in the body exactly when the page opens; a refused page carries the
    // instruction to use the full launch address instead.
    EXPECT_EQ(r.body.find(kToken) != std::string::npos, c.opens) << c.why;
    const std::string expected = c.opens ? meta : "utilisez l'adresse complète affichée au lancement";
    EXPECT_NE(r.body.find(expected), std::string::npos) << c.why;
    EXPECT_EQ(r.headers.count("set-cookie"), c.sets_cookie ? 1u : 0u) << c.why;
    if (c.sets_cookie) {
      // A session cookie: its secret is this run's only.
      EXPECT_EQ(r.headers["set-cookie"], kCookie + "; Path=/; HttpOnly; SameSite=Strict");
    }
  }
  // The public UI files need neither, and never carry the token.
  auto file = get("/favicon.svg");
  // Static UI files such as favicon.svg are served without a cookie or a code.
  EXPECT_EQ(file.status, 200);
  EXPECT_EQ(file.body.find(kToken), std::string::npos);
}

// A browser already signed in (the Edge window's profile) leaves the printed code unspent: the
// code opens nothing once the cookie has opened a page.
TEST_F(BrowserModeServer, ACookieSignInCancelsTheLaunchCode) {
  EXPECT_EQ(get("/", kCookie).status, 200);
  auto late = get("/?lancement=" + kCode);
  EXPECT_EQ(late.status, 403);
  EXPECT_EQ(late.body.find(kToken), std::string::npos);
  // The refused launch sets no cookie either, so it gives the browser nothing to keep.
  EXPECT_EQ(late.headers.count("set-cookie"), 0u);
}

// Each run draws its own secrets; what a browser kept from the first run opens nothing in the
// second, whose page says to use the address it printed.
TEST_F(BrowserModeServer, ASecondRunRefusesTheFirstRunsCookie) {
  // new_browser_mode_keys draws 64, 32 and 64 characters for the token, the launch code and the
  // cookie secret, and two draws share none of them.
  const norvane::BrowserModeKeys first = norvane::new_browser_mode_keys();
  const norvane::BrowserModeKeys second = norvane::new_browser_mode_keys();
  EXPECT_EQ(first.token.size(), 64u);
  EXPECT_EQ(first.launch_code.size(), 32u);
  EXPECT_EQ(first.cookie_secret.size(), 64u);
  EXPECT_NE(first.token, second.token);
  EXPECT_NE(first.launch_code, second.launch_code);
  EXPECT_NE(first.cookie_secret, second.cookie_secret);

  BrowserModeSite earlier(table_, kPort, first);
  BrowserModeSite later(table_, kPort, second);
  // Splits target at '?' into path and query as the server would, because request leaves query
  // empty and the launch code is read from the query.
  auto page = [](const BrowserModeSite& site, const std::string& target, const std::string& cookie) {
    norvane::http::Request r = request("GET", target, {{"cookie", cookie}});
    r.query = target.find('?') == std::string::npos ? "" : target.substr(target.find('?') + 1);
    r.path = target.substr(0, target.find('?'));
    return site.handle(r);
  };
  auto signed_in = page(earlier, "/?lancement=" + first.launch_code, "");
  ASSERT_EQ(signed_in.status, 200);
  // The cookie value the earlier site sets, built here from its secret rather than read from
  // signed_in's headers.
  const std::string kept = "orvela_hote_47821=" + first.cookie_secret;
  EXPECT_EQ(page(earlier, "/", kept).status, 200);

  // Same port and same cookie name but another secret: the later site refuses the cookie and shows
  // the new-address notice, without its own token.
  auto refused = page(later, "/", kept);
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.body.find(second.token), std::string::npos);
  EXPECT_NE(refused.body.find("utilisez l'adresse complète affichée au lancement"), std::string::npos);
  EXPECT_NE(refused.body.find("Chaque lancement affiche une nouvelle adresse"), std::string::npos);
  // The earlier run's code opens nothing on the later site.
  EXPECT_EQ(page(later, "/?lancement=" + first.launch_code, "").status, 403);
  // The later site's own code opens it even while the stale cookie is sent along.
  EXPECT_EQ(page(later, "/?lancement=" + second.launch_code, kept).status, 200);
}

// A call past the body cap never reaches the bridge: the server answers 413 from its head, which
// the page shows as the host's error.
TEST_F(BrowserModeServer, ACallPastTheBodyCapIsAnswered413Unread) {
  // calls counts handler runs; it must stay 0 because the refusal is decided from the headers.
  int calls = 0;
  table_.add("compte", [&calls](const json&) {
    ++calls;
    return CommandResult::none();
  });
  norvane::testing::RawConnection connection(server_.port());
  // Content-Length announces one byte more than kBrowserModeMaxBodyBytes, but only a short JSON
  // body follows, so the answer cannot depend on reading the announced body.
  connection.send("POST /__host/invoke HTTP/1.1\r\nHost: 127.0.0.1:47821\r\nX-Orvela-Host-Token: " + kToken +
                  "\r\nContent-Length: " + std::to_string(norvane::kBrowserModeMaxBodyBytes + 1) +
                  "\r\n\r\n{\"cmd\":\"compte\"}");
  auto r = connection.read_answer(3000);
  EXPECT_EQ(r.status_line, "HTTP/1.1 413 Content Too Large");
  // The 413 body uses the same ok and erreur JSON shape as bridge errors, so the page can show it
  // like any host error.
  EXPECT_EQ(r.json(), (json{{"ok", false}, {"erreur", "Requête trop volumineuse (64 Mio au plus)."}}));
  EXPECT_EQ(calls, 0);
}

TEST_F(BrowserModeServer, PagesCannotBeFramedNorSniffed) {
  // Pages that are refused and pages that open must carry the same two security headers.
  for (const std::string target : {"/", "/reglages"}) {
    for (const std::string& cookie : {std::string(), kCookie}) {
      auto r = get(target, cookie);
      EXPECT_EQ(r.headers["x-content-type-options"], "nosniff") << target;
      EXPECT_EQ(r.headers["content-security-policy"], norvane::window_content_security_policy()) << target;
    }
  }
  const std::string policy = norvane::window_content_security_policy();
  // The policy forbids framing by any page and does not allow eval.
  EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos);
  EXPECT_EQ(policy.find("unsafe-eval"), std::string::npos);
}

TEST_F(BrowserModeServer, ARefusedCallIsAnsweredBeforeItsBodyIsRead) {
  struct Case {
    std::string headers;
    int status;
  };
  // A wrong token, a foreign Host and a foreign Origin must each be answered from the headers
  // alone.
  const Case cases[] = {
      {"Host: 127.0.0.1:47821\r\nX-Orvela-Host-Token: " + std::string(64, 'b') + "\r\n", 401},
      {"Host: evil.test:47821\r\nX-Orvela-Host-Token: " + kToken + "\r\n", 403},
      {"Host: 127.0.0.1:47821\r\nX-Orvela-Host-Token: " + kToken + "\r\nOrigin: http://evil.test\r\n", 403},
  };
  for (const auto& c : cases) {
    norvane::testing::RawConnection connection(server_.port());
    // 60 MiB announced, not one byte of it sent.
    connection.send("POST /__host/invoke HTTP/1.1\r\n" + c.headers + "Content-Length: 62914560\r\n\r\n");
    // No body bytes are sent, so an answer within the 1500 ms wait can only have been decided from
    // the headers.
    auto r = connection.read_answer(1500);
    EXPECT_EQ(r.status, c.status) << c.headers;
  }
}

// ---- the port of this installation ------------------------------------------------------------

namespace {

// Draws the listed ports in turn; a draw past the list fails the test.
struct Draws {
  std::vector<std::uint16_t> ports;
  std::size_t taken = 0;
  // Once the list is used up it records a failure and returns 0, so an unexpected extra draw fails
  // the test instead of reading past the vector.
  std::uint16_t operator()() {
    if (taken >= ports.size()) {
      ADD_FAILURE() << "drew more ports than expected";
      return 0;
    }
    return ports[taken++];
  }
};

// Reads the whole file as raw bytes, so the trailing newline is kept for the comparison; a file
// that cannot be opened reads as empty.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(BrowserPort, ANewInstallationDrawsAFreePortOnceAndKeepsIt) {
  struct Case {
    const char* why;
    std::vector<std::uint16_t> draws;
    std::set<std::uint16_t> busy;
    std::uint16_t expected;
    std::size_t drawn;
  };
  // In the third case, 19999, 60001, 47820, 47829 and 47821 are all skipped without being probed,
  // and each still counts as a draw, so six draws end at 24680.
  const Case cases[] = {
      {"the first draw, free", {31337}, {}, 31337, 1},
      {"busy ones skipped", {20000, 60000, 45678}, {20000, 60000}, 45678, 3},
      {"outside the range or the collaboration server's ports skipped", {19999, 60001, 47820, 47829, 47821, 24680}, {},
       24680, 6},
  };
  for (const auto& c : cases) {
    norvane::testing::TempDir dir;
    Draws draws{c.draws};
    std::set<std::uint16_t> probed;
    // is_free records every port it is asked about, so the test can check afterwards that no
    // out-of-range port was even tried.
    auto is_free = [&](std::uint16_t port) {
      probed.insert(port);
      return !c.busy.count(port);
    };
    EXPECT_EQ(norvane::installation_browser_port(dir.path(), is_free, std::ref(draws)), c.expected) << c.why;
    EXPECT_EQ(draws.taken, c.drawn) << c.why;
    // Every probed port lies between 20000 and 60000 inclusive and outside 47820 to 47829, so
    // out-of-range draws are rejected before any probe.
    for (std::uint16_t port : probed) EXPECT_TRUE(port >= 20000 && port <= 60000 && (port < 47820 || port > 47829)) << c.why;
    const auto file = dir.path() / norvane::kBrowserPortFile;
    // The chosen port is saved as decimal text followed by a newline, in a file only the owner can
    // read and write.
    EXPECT_EQ(read_text(file), std::to_string(c.expected) + "\n") << c.why;
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << c.why;
    // Kept: the next runs draw nothing, busy or not (a busy port is reported, never replaced).
    Draws none{};
    EXPECT_EQ(norvane::installation_browser_port(dir.path(), [](std::uint16_t) { return false; }, std::ref(none)), c.expected)
        << c.why;
  }
}

TEST(BrowserPort, AnInstallationWithBrowserDataOn47821KeepsIt) {
  struct Case {
    const char* why;
    bool earlier_key;
    std::optional<std::string> port_file;
    std::uint16_t expected;
    bool draws;
  };
  // A valid saved port beats the earlier secret file. A saved port that does not parse, or that is
  // out of range like 70000, is ignored. The function then falls back to 47821 when a secret file
  // from an earlier run exists, and to a fresh draw otherwise.
  const Case cases[] = {
      {"browser data of an earlier run", true, std::nullopt, 47821, false},
      {"a kept port wins over the earlier key", true, "52000\n", 52000, false},
      {"a damaged port file, earlier key", true, "abc", 47821, false},
      {"a damaged port file, no key", false, "70000", 33333, true},
      {"an empty port file, no key", false, "", 33333, true},
  };
  for (const auto& c : cases) {
    norvane::testing::TempDir dir;
    // The folder for the port file is created first, so the port file written below can be opened.
    const auto folder = (dir.path() / norvane::kBrowserPortFile).parent_path();
    std::filesystem::create_directories(folder);
    if (c.earlier_key) std::ofstream(dir.path() / norvane::kBrowserSecretFile) << std::string(64, 'e');
    if (c.port_file) std::ofstream(dir.path() / norvane::kBrowserPortFile) << *c.port_file;
    Draws draws{c.draws ? std::vector<std::uint16_t>{33333} : std::vector<std::uint16_t>{}};
    EXPECT_EQ(norvane::installation_browser_port(dir.path(), [](std::uint16_t) { return true; }, std::ref(draws)), c.expected)
        << c.why;
    EXPECT_EQ(draws.taken, c.draws ? 1u : 0u) << c.why;
    // A second call must give the same port without drawing again, whether the port came from the
    // saved file, the earlier secret or the draw.
    EXPECT_EQ(norvane::installation_browser_port(dir.path(), [](std::uint16_t) { return true; }, std::ref(draws)), c.expected)
        << c.why;
  }
  // Nothing free however often it draws: the usual port for this run, nothing kept.
  norvane::testing::TempDir crowded;
  std::size_t drawn = 0;
  // Returns 30000 forever while the probe calls every port busy, so the function has to stop after
  // some number of draws.
  auto always_30000 = [&drawn] {
    ++drawn;
    return std::uint16_t{30000};
  };
  // Giving up returns 47821 for this run and writes no port file, so a later run draws again.
  EXPECT_EQ(norvane::installation_browser_port(crowded.path(), [](std::uint16_t) { return false; }, always_30000), 47821);
  EXPECT_GT(drawn, 1u);
  EXPECT_FALSE(std::filesystem::exists(crowded.path() / norvane::kBrowserPortFile));
  // Nowhere to keep one: the fixed port, so the origin still stays the same from run to run.
  Draws none{};
  // With no folder given, an empty Draws makes any draw fail the test, and 47821 comes back
  // directly.
  EXPECT_EQ(norvane::installation_browser_port(std::nullopt, [](std::uint16_t) { return true; }, std::ref(none)), 47821);
}

TEST(BrowserLaunch, CookieAndQueryValues) {
  // cookie_value splits pairs on ';', trims the spaces around a value and matches whole names
  // only, so xorvela_hote_1 is no match.
  EXPECT_EQ(norvane::cookie_value("a=1; orvela_hote_1=xyz ; b=2", "orvela_hote_1"), "xyz");
  EXPECT_EQ(norvane::cookie_value("xorvela_hote_1=xyz", "orvela_hote_1"), "");
  EXPECT_EQ(norvane::cookie_value("", "a"), "");
  // query_value keeps the same rules as the http query parser: the first matching pair wins, keys
  // match whole, and a bare key has no value.
  EXPECT_EQ(norvane::query_value("x=1&lancement=abc&lancement=def", "lancement"), "abc");
  EXPECT_EQ(norvane::query_value("lancementx=abc", "lancement"), "");
  EXPECT_EQ(norvane::query_value("lancement", "lancement"), "");
}

