// The collaboration server over real sockets on 127.0.0.1.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "host/http/http_server.h"
#include "host/collab/lan_probe.h"
#include "host/collab/runtime.h"
#include "tests/host/collab/fixtures.h"
#include "tests/host/collab/test_client.h"

namespace norvane::testing {
namespace {

// Runs the collaboration runtime and the generic HTTP server over real loopback sockets.
// ServerTest starts a CollabRuntime over a CollabState with a fake clock, a temporary data folder
// and an in-memory asset table. Each test then sends raw requests through the test-client helpers
// and checks status lines, headers and bodies. Sign-ins go through login(), so every one spends a
// nonce fetched from the running server. EchoServerTest runs http::Server alone with a handler
// that echoes what it parsed, which checks the reading rules without the collaboration layer.
// Free-standing tests cover port fallback, restart, bad snapshots and address probing.
const std::string kIndex = "<!doctype html><html><head><title>ORVELA</title></head><body><div id=\"root\"></div></body></html>";
// The site layer must insert this tag immediately before </head> of index.html. The routing and
// HEAD tests look for it followed by </head>, and count its length in the served body.
const std::string kMarker = R"(<meta name="orvela-wifi-host" content="1" />)";

// The table sits behind a shared_ptr so the returned lookup can be copied into options without
// copying the map. x.js exists only so that traversal targets have a real file to reach: their 404
// shows the path is refused rather than resolved.
http::AssetLookup fake_assets() {
  auto files = std::make_shared<std::map<std::string, http::Asset>>(std::map<std::string, http::Asset>{
      {"index.html", {kIndex, "text/html; charset=utf-8"}},
      {"assets/app.js", {"console.log(1)", "application/javascript; charset=utf-8"}},
      {"x.js", {"secret", "application/javascript; charset=utf-8"}},
  });
  // Lookups use the exact name. Any miss gives nullopt, and the site layer then tries
  // fallback_dir, which is how /extra.css is served from the temporary folder.
  return [files](const std::string& name) -> std::optional<http::Asset> {
    auto it = files->find(name);
    if (it == files->end()) return std::nullopt;
    return it->second;
  };
}

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // extra.css is written into the folder that is also fallback_dir. /extra.css is therefore
    // served from disk after the embedded table misses, and its content type is chosen there.
    std::ofstream(dir.path() / "extra.css") << "body{}";
    collab::CollabState::Options state_options;
    // Every time-based rule reads this fake clock, so the throttle test can advance a minute
    // instead of waiting.
    state_options.clock = clock.fn();
    state_options.app_data_root = dir.path();
    collab::RuntimeOptions options;
    options.bind_address = "127.0.0.1";
    // The reported LAN address is forced to loopback so that ip and url_base in the status match
    // the bound address.
    options.lan_address = [] { return std::string("127.0.0.1"); };
    options.site.embedded = fake_assets();
    options.site.fallback_dir = dir.path();
    options.site.marker_meta = collab::kWifiHostMeta;
    runtime = std::make_unique<collab::CollabRuntime>(std::make_shared<collab::CollabState>(state_options), options);
    // start takes a preferred port and the snapshot as JSON text, and returns a JSON status
    // string. The actual port is read back from it because the runtime may land elsewhere when
    // that port is taken.
    auto started = runtime->start(free_port(), hotel_snapshot().dump());
    ASSERT_TRUE(started.ok()) << started.error();
    port = Json::parse(*started)["port"];
  }
  // StopClosesThePortAndStatusSaysSo stops the runtime itself first, so this second stop has to be
  // harmless.
  void TearDown() override { runtime->stop(); }

  // http_proven fetches a nonce for the body's identifier from this server and adds the proofs, so
  // each call spends one fresh nonce. An empty string comes back when the answer has no token,
  // after the EXPECT has already recorded the failure.
  std::string login(const Json& body) {
    auto r = http_post(port, "/api/wifi/login", http_proven(port, body).dump());
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json().value("token", "");
  }

  FakeClock clock;
  TempDir dir;
  std::unique_ptr<collab::CollabRuntime> runtime;
  std::uint16_t port = 0;
};

// OPTIONS is answered before any routing: known, unknown and asset-like paths all get the same
// empty 204 with an explicit zero length.
TEST_F(ServerTest, OptionsAnswersEmpty204OnEveryPath) {
  for (const char* path : {"/", "/api/wifi/login", "/api/wifi/mutate", "/nimporte/quoi.js"}) {
    auto r = http_request(port, "OPTIONS", path);
    EXPECT_EQ(r.status_line, "HTTP/1.1 204 No Content") << path;
    EXPECT_EQ(r.headers["content-length"], "0");
    EXPECT_EQ(r.headers["content-type"], "text/plain");
    EXPECT_EQ(r.body, "");
  }
}

// A JSON answer closes the connection, is marked no-store, and declares a content-length equal to
// the bytes actually sent.
TEST_F(ServerTest, EveryAnswerClosesAndIsNotCached) {
  auto r = http_get(port, "/api/wifi/info");
  EXPECT_EQ(r.headers["connection"], "close");
  EXPECT_EQ(r.headers["cache-control"], "no-store");
  EXPECT_EQ(r.headers["content-type"], "application/json; charset=utf-8");
  EXPECT_EQ(r.headers["content-length"], std::to_string(r.body.size()));
  EXPECT_EQ(r.json()["structure_nom"], "Hôtel du Fleuve");
}

// Any method other than GET (OPTIONS and HEAD aside) gets 405, even on API paths, and method names
// are matched case-sensitively. GET on an unknown path without an extension, including API names,
// falls back to the start page with the marker, as client-side routes need. Asset paths are exact:
// plain, percent-encoded or backslash traversal all end in 404.
TEST_F(ServerTest, RoutingByMethodAndPath) {
  struct Case {
    const char* method;
    const char* target;
    int status;
    const char* body;  // exact body, or nullptr for the start page with the marker
  };
  const Case cases[] = {
      {"POST", "/api/wifi/info", 405, "Method Not Allowed"},
      {"PUT", "/", 405, "Method Not Allowed"},
      {"DELETE", "/api/wifi/mutate", 405, "Method Not Allowed"},
      {"get", "/", 405, "Method Not Allowed"},  // methods are case-sensitive
      {"GET", "/api/wifi/login", 200, nullptr},
      {"GET", "/api/wifi/mutate", 200, nullptr},
      {"GET", "/", 200, nullptr},
      {"GET", "/rejoindre-equipe?code=123456", 200, nullptr},
      {"GET", "/rejoindre-equipe/etape", 200, nullptr},
      {"GET", "/equipe/membres", 200, nullptr},
      {"GET", "/api/wifi/INFO", 200, nullptr},
      {"GET", "/index.html", 200, kIndex.c_str()},
      {"GET", "/assets/app.js", 200, "console.log(1)"},
      {"GET", "/extra.css", 200, "body{}"},
      {"GET", "/assets/../x.js", 404, "Not Found"},
      {"GET", "/assets/%2E%2E/x.js", 404, "Not Found"},
      {"GET", "/absent.png", 404, "Not Found"},
      {"GET", "/a%5C..%5Cb.js", 404, "Not Found"},
  };
  // SCOPED_TRACE names the method and target in any failure, because every case shares the same
  // assertions.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    auto r = http_request(port, c.method, c.target);
    EXPECT_EQ(r.status, c.status);
    // A null body stands for the start page. Only the content type and the marker's place right
    // before </head> are checked, not the whole body.
    if (c.body) {
      EXPECT_EQ(r.body, c.body);
    } else {
      EXPECT_EQ(r.headers["content-type"], "text/html; charset=utf-8");
      EXPECT_NE(r.body.find(kMarker + "</head>"), std::string::npos) << r.body;
    }
  }
  // A file served from disk gets its type from its extension: .css gives text/css.
  EXPECT_EQ(http_get(port, "/extra.css").headers["content-type"], "text/css; charset=utf-8");
}

// Error answers and assets carry the same headers as pages. The policy checks are substring
// searches, so other directives can be added without breaking the test.
TEST_F(ServerTest, PagesCannotBeFramedAndNoAnswerIsSniffed) {
  for (const char* target : {"/", "/rejoindre-equipe?code=123456", "/index.html", "/assets/app.js", "/absent.png"}) {
    auto r = http_get(port, target);
    EXPECT_EQ(r.headers["x-content-type-options"], "nosniff") << target;
    const std::string policy = r.headers["content-security-policy"];
    EXPECT_NE(policy.find("frame-ancestors 'none'"), std::string::npos) << target;
    EXPECT_NE(policy.find("connect-src 'self'"), std::string::npos) << target;
    // Script text never evaluated; WebAssembly compiled ('wasm-unsafe-eval') is another permission.
    EXPECT_EQ(policy.find("'unsafe-eval'"), std::string::npos) << target;
  }
  // The 204 of OPTIONS and the 405 of PUT carry nosniff too, so the header is added whatever the
  // route decides.
  for (const char* method : {"GET", "OPTIONS", "PUT"}) {
    EXPECT_EQ(http_request(port, method, "/api/wifi/info").headers["x-content-type-options"], "nosniff") << method;
  }
}

// HEAD must produce a head block byte-identical to GET's, content-length included, with an empty
// body. The GET body length of index plus marker shows that the marker is the only insertion.
TEST_F(ServerTest, HeadHasTheHeadersOfGetWithoutBody) {
  auto get = http_get(port, "/");
  auto head = http_request(port, "HEAD", "/");
  EXPECT_EQ(head.head, get.head);
  EXPECT_EQ(head.body, "");
  EXPECT_EQ(get.headers["content-length"], std::to_string(get.body.size()));
  EXPECT_EQ(get.body.size(), kIndex.size() + kMarker.size());
}

// The header name and the scheme word in lower case are accepted, and so are runs of spaces around
// the token. The all-caps scheme, a scheme with no token, and no header at all give the same
// "missing token" message. A well-formed token that was never issued gets the "unknown session"
// message instead.
TEST_F(ServerTest, BearerSchemeWord) {
  std::string token = login(login_body("awa", kAwaPin, kAwaPassword));
  struct Case {
    std::string header;
    int status;
    const char* erreur;
  };
  const Case cases[] = {
      {"Authorization: Bearer " + token + "\r\n", 200, nullptr},
      {"authorization: bearer " + token + "\r\n", 200, nullptr},
      {"AUTHORIZATION:   bearer   " + token + "  \r\n", 200, nullptr},
      {"Authorization: BEARER " + token + "\r\n", 401, "Jeton de session manquant."},
      {"Authorization: Bearer\r\n", 401, "Jeton de session manquant."},
      {"", 401, "Jeton de session manquant."},
      {"Authorization: Bearer " + hex64("00") + "\r\n", 401, "Session inconnue ou expirée."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    // Each header string already ends in CRLF, so it is appended as is to the request head.
    auto r = http_get(port, "/api/wifi/snapshot", c.header);
    EXPECT_EQ(r.status, c.status);
    if (c.erreur) EXPECT_EQ(r.json()["erreur"], c.erreur);
    else EXPECT_EQ(r.json()["tables"]["sejours_passages"][0]["id"], "s1");
  }
}

// Logout gives the same body with no header and with a token it does not know, so its answer
// reveals nothing about a token. After a real logout that token is refused by the snapshot route
// with 401.
TEST_F(ServerTest, LogoutAlwaysAnswersOk) {
  for (const std::string header : {"", "Authorization: Bearer inconnu\r\n"}) {
    auto r = http_post(port, "/api/wifi/logout", "", header);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, R"({"ok":true})");
  }
  std::string token = login(login_body("awa", kAwaPin, kAwaPassword));
  EXPECT_EQ(http_post(port, "/api/wifi/logout", "", "Authorization: Bearer " + token + "\r\n").status, 200);
  EXPECT_EQ(http_get(port, "/api/wifi/snapshot", "Authorization: Bearer " + token + "\r\n").status, 401);
}

// The role check comes before body parsing: a reader gets 403 even with an empty body. For a
// manager, an empty body, text that is not JSON, an array, and 300 unclosed brackets all end in
// the same 400 message.
TEST_F(ServerTest, EmptyMutateBodyByRole) {
  std::string reader = login(login_body("lecteur1", kReaderPin));
  std::string manager = login(login_body("awa", kAwaPin, kAwaPassword));
  auto r = http_post(port, "/api/wifi/mutate", "", "Authorization: Bearer " + reader + "\r\n");
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(r.json()["erreur"], "Rôle Lecteur : accès strictement en lecture seule.");
  for (const std::string& body : std::vector<std::string>{"", "pas du json", "[1,2]", std::string(300, '[')}) {
    r = http_post(port, "/api/wifi/mutate", body, "Authorization: Bearer " + manager + "\r\n");
    EXPECT_EQ(r.status, 400) << body;
    EXPECT_EQ(r.json()["erreur"], "Paramètres de mutation incomplets (table/op_uuid).");
  }
}

// The stored s1 is at version 3, which the later success turning 3 into 4 shows. Base 2 is
// therefore a 409 that carries the stored record. The retry with base 3 is accepted, and
// runtime->pull() hands the principal device the queued change with its user and base version.
TEST_F(ServerTest, MutationRoundTripAndConflict) {
  std::string token = login(login_body("awa", kAwaPin, kAwaPassword));
  std::string auth = "Authorization: Bearer " + token + "\r\n";
  Json body{{"op_uuid", "op-1"}, {"type", "upsert"}, {"table", "sejours_passages"}, {"base_version", 2},
            {"record", {{"id", "s1"}, {"nom_client", "Sow"}}}};
  auto r = http_post(port, "/api/wifi/mutate", body.dump(), auth);
  EXPECT_EQ(r.status_line, "HTTP/1.1 409 Conflict");
  EXPECT_EQ(r.json()["current"]["nom_client"], "Diallo");
  body["base_version"] = 3;
  r = http_post(port, "/api/wifi/mutate", body.dump(), auth);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.json()["record"]["version_enregistrement"], 4);
  Json pulled = Json::parse(runtime->pull());
  ASSERT_EQ(pulled["mutations"].size(), 1u);
  EXPECT_EQ(pulled["mutations"][0]["utilisateur"], "awa");
  EXPECT_EQ(pulled["mutations"][0]["base_version"], 3);
}

// The owner deletes s1 and publishes: a phone's edit made before it is refused, and the desk's
// day closes published with it reach the phone.
TEST_F(ServerTest, EditOfARecordDeletedOnTheOwnerAndDayClosesOverHttp) {
  std::string auth = "Authorization: Bearer " + login(login_body("awa", kAwaPin, kAwaPassword)) + "\r\n";
  // Before any day close is published, the snapshot answer carries an empty array rather than
  // omitting the key.
  EXPECT_EQ(http_get(port, "/api/wifi/snapshot", auth).json()["clotures_caisse"], Json::array());
  Json snapshot = hotel_snapshot();
  snapshot["tables"]["sejours_passages"] = Json::array();
  snapshot["tombstones"] = {{{"table", "sejours_passages"}, {"id", "s1"}}};
  snapshot["clotures_caisse"] = {{{"id", "cl1"}, {"date", "2026-05-28"}}};
  // The owner republishes with s1 removed and a tombstone for it. The expected conflict body
  // embeds the current revision, which shows the refused edit did not raise it.
  ASSERT_TRUE(runtime->update_snapshot(snapshot.dump()).ok());
  Json body{{"op_uuid", "op-1"}, {"type", "upsert"}, {"table", "sejours_passages"}, {"base_version", 3},
            {"record", {{"id", "s1"}, {"nom_client", "Sow"}}}};
  auto r = http_post(port, "/api/wifi/mutate", body.dump(), auth);
  EXPECT_EQ(r.status_line, "HTTP/1.1 409 Conflict");
  EXPECT_EQ(r.json(), (Json{{"ok", false}, {"conflit", true}, {"supprime", true}, {"current", nullptr},
                            {"erreur", "Conflit : cette fiche a été supprimée sur l'ordinateur principal."},
                            {"revision", runtime->state().revision()}}));
  // A refused edit queues nothing for the principal device.
  EXPECT_TRUE(Json::parse(runtime->pull())["mutations"].empty());
  Json seen = http_get(port, "/api/wifi/snapshot", auth).json();
  EXPECT_EQ(seen["clotures_caisse"], snapshot["clotures_caisse"]);
  EXPECT_TRUE(seen["tables"]["sejours_passages"].empty());
}

TEST_F(ServerTest, DeeplyNestedBodies) {
  std::string token = login(login_body("awa", kAwaPin, kAwaPassword));
  std::string auth = "Authorization: Bearer " + token + "\r\n";
  // Builds a mutation whose record holds depth nested empty arrays. At 250 levels it is accepted
  // and stored; at 200000 levels the parser gives up and the body is treated as not JSON.
  auto nested = [](int depth) {
    return R"({"op_uuid":"op-deep-)" + std::to_string(depth) + R"(","type":"upsert","table":"menage_chambres","record":{"id":"x","v":)" +
           std::string(depth, '[') + std::string(depth, ']') + "}}";
  };
  // Within the nesting limit: stored and echoed back.
  auto r = http_post(port, "/api/wifi/mutate", nested(250), auth);
  EXPECT_EQ(r.status, 200);
  // Far beyond it: treated as a body that is not JSON, never a crash.
  r = http_post(port, "/api/wifi/mutate", nested(200000), auth);
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.json()["erreur"], "Paramètres de mutation incomplets (table/op_uuid).");
  // A snapshot request after the deep body shows the server still answers.
  EXPECT_EQ(http_get(port, "/api/wifi/snapshot", auth).status, 200);
}

// The five failures, wrong PIN and right password, reach the identifier's lock. Each is a 401
// whose body keys come out in byte order. The sixth attempt is refused with 429 even with the
// right credentials, until the fake clock moves 60000 ms.
TEST_F(ServerTest, SignInThrottleAnswers429) {
  for (int i = 0; i < 5; ++i) {
    auto refused = http_post(port, "/api/wifi/login", http_proven(port, login_body("awa", kKoffiPin, kAwaPassword)).dump());
    EXPECT_EQ(refused.status, 401);
    EXPECT_EQ(refused.body, R"({"erreur":"Identifiant, mot de passe ou PIN incorrect.","ok":false})");
  }
  auto r = http_post(port, "/api/wifi/login", http_proven(port, login_body("awa", kAwaPin, kAwaPassword)).dump());
  EXPECT_EQ(r.status_line, "HTTP/1.1 429 Too Many Requests");
  EXPECT_EQ(r.body, R"({"erreur":"Trop de tentatives de connexion. Réessayez dans 1 minute(s).","ok":false})");
  clock.advance(60'000);
  EXPECT_EQ(http_post(port, "/api/wifi/login", http_proven(port, login_body("awa", kAwaPin, kAwaPassword)).dump()).status, 200);
}

// A second start on a running runtime, asking for port 0, keeps the same listener and address. It
// applies the snapshot again, which raises the revision.
TEST_F(ServerTest, StartTwiceKeepsTheListenerAndRaisesTheRevision) {
  Json first = Json::parse(runtime->status());
  auto again = runtime->start(0, hotel_snapshot().dump());
  ASSERT_TRUE(again.ok());
  Json second = Json::parse(*again);
  EXPECT_EQ(second["ip"], first["ip"]);
  EXPECT_EQ(second["port"], first["port"]);
  EXPECT_EQ(second["actif"], true);
  EXPECT_EQ(second["url_base"], "http://127.0.0.1:" + std::to_string(port));
  EXPECT_GT(second["revision"].get<std::uint64_t>(), first["revision"].get<std::uint64_t>());
}

// A snapshot that fails to parse is rejected with the parse-error prefix and leaves the revision
// alone. The next valid one raises it by exactly one.
TEST_F(ServerTest, SnapshotUpdateThatIsNotJsonChangesNothing) {
  std::uint64_t revision = runtime->state().revision();
  auto r = runtime->update_snapshot("{pas du json");
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.error().rfind("Snapshot JSON invalide : ", 0), 0u) << r.error();
  EXPECT_EQ(runtime->state().revision(), revision);
  auto ok = runtime->update_snapshot(hotel_snapshot().dump());
  EXPECT_EQ(Json::parse(*ok), (Json{{"ok", true}, {"revision", revision + 1}}));
}

// After stop the status reports the runtime inactive with an empty url_base, and PortHolder can
// bind the old port again.
TEST_F(ServerTest, StopClosesThePortAndStatusSaysSo) {
  runtime->stop();
  Json status = Json::parse(runtime->status());
  EXPECT_EQ(status["actif"], false);
  EXPECT_EQ(status["url_base"], "");
  EXPECT_TRUE(PortHolder::take(port).has_value());  // free again
}

// Looks for ten consecutive free ports, starting at 52000 in steps of 37, and holds them. For
// example, if 52003 is busy, the holder list is cleared and 52037 is tried. The loop ends once ten
// are held, so base is the first of them.
TEST(ServerPorts, TenBusyPortsGiveASystemPort) {
  std::vector<PortHolder> held;
  std::uint16_t base = 0;
  for (std::uint16_t candidate = 52000; candidate < 60000 && held.size() < 10; candidate = static_cast<std::uint16_t>(candidate + 37)) {
    held.clear();
    for (int i = 0; i < 10; ++i) {
      auto holder = PortHolder::take(static_cast<std::uint16_t>(candidate + i));
      if (!holder) break;
      held.push_back(std::move(*holder));
    }
    base = candidate;
  }
  ASSERT_EQ(held.size(), 10u);
  collab::RuntimeOptions options;
  options.bind_address = "127.0.0.1";
  options.lan_address = [] { return std::string("127.0.0.1"); };
  options.site.embedded = fake_assets();
  // This CollabState has no data folder, so nothing is written to disk; the "{}" snapshot is
  // enough to start.
  collab::CollabRuntime runtime(std::make_shared<collab::CollabState>(), options);
  auto started = runtime.start(base, "{}");
  ASSERT_TRUE(started.ok()) << started.error();
  std::uint16_t port = Json::parse(runtime.status())["port"];
  // With the requested port and the nine after it all held, the runtime still starts, on a port
  // outside that range, and answers there.
  EXPECT_TRUE(port < base || port >= base + 10) << port;
  EXPECT_EQ(http_get(port, "/api/wifi/info").status, 200);
}

TEST(ServerPorts, BadSnapshotRefusesToStart) {
  // A snapshot that does not parse makes start fail with the parse-error prefix, and the runtime
  // is left not running.
  collab::CollabRuntime runtime(std::make_shared<collab::CollabState>(), collab::RuntimeOptions{"127.0.0.1", [] { return std::string("127.0.0.1"); }, {}, 1000, {}});
  auto started = runtime.start(free_port(), "[1,");
  EXPECT_FALSE(started.ok());
  EXPECT_EQ(started.error().rfind("Snapshot JSON invalide : ", 0), 0u);
  EXPECT_FALSE(runtime.running());
}

TEST(ServerPorts, MissingStartPage) {
  // No embedded assets and no fallback folder: the start page cannot be found, so / answers 404
  // with a plain text body.
  collab::RuntimeOptions options{"127.0.0.1", [] { return std::string("127.0.0.1"); }, {}, 1000, {}};
  collab::CollabRuntime runtime(std::make_shared<collab::CollabState>(), options);
  ASSERT_TRUE(runtime.start(free_port(), "{}").ok());
  std::uint16_t port = Json::parse(runtime.status())["port"];
  auto r = http_get(port, "/");
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.body, "index.html introuvable");
}

// When only loopback candidates exist, probing returns 127.0.0.1. Loopback, unspecified, the
// 169.254 prefix and malformed dotted quads are never shareable. 169.253 is accepted, which shows
// the link-local check compares both leading octets.
TEST(LanProbe, LoopbackOnlyGivesLoopback) {
  EXPECT_EQ(collab::probe_lan_address({{"127.0.0.1", 80}, {"127.1.2.3", 80}}), "127.0.0.1");
  struct Case {
    const char* ip;
    bool shareable;
  };
  const Case cases[] = {{"192.168.1.20", true}, {"10.0.0.7", true},   {"127.0.0.1", false}, {"0.0.0.0", false},
                        {"169.254.3.4", false}, {"169.253.3.4", true}, {"1.2.3", false},    {"1.2.3.256", false},
                        {"a.b.c.d", false},     {"", false}};
  for (const auto& c : cases) EXPECT_EQ(collab::is_shareable_address(c.ip), c.shareable) << c.ip;
}

// ---- the generic server's reading rules -------------------------------------------------------

class EchoServerTest : public ::testing::Test {
 protected:
  // Port 0 lets the system choose the port. The handler echoes the body size, its first 8 bytes,
  // the client address, the decoded path and the raw query, so each test can see what the server
  // handed over.
  void SetUp() override {
    http::ServerOptions options;
    options.port = 0;
    options.read_timeout_ms = 400;  // short, so that the silent-client cases stay quick
    auto started = server.start(options, [](const http::Request& request) {
      Json echo{{"size", request.body.size()}, {"head", request.body.substr(0, 8)}, {"client", request.client_address},
                {"path", request.path}, {"query", request.query}};
      return http::json_response(200, echo.dump());
    });
    // start returns a result whose error names a stage and a system message, printed here when it
    // fails.
    ASSERT_TRUE(started) << started.error().system_message;
  }
  http::Server server;
};

// A body the handler would only see in part is never handed to it: a phone must read "too large"
// or "too slow" (it keeps its change queued), never a refusal of what it did not finish sending.
TEST_F(EchoServerTest, OversizeContentLengthIsRefusedUnread) {
  // The declared length is over kMaxBodyBytes, so the server answers 413 from the head alone
  // without waiting for the body.
  std::string body(http::kMaxBodyBytes + 1000, 'b');
  auto r = send_raw(server.port(), "POST /x HTTP/1.1\r\nContent-Length: 10000000\r\n\r\n" + body);
  ASSERT_TRUE(r.answered);
  EXPECT_EQ(r.status, 413);
}

TEST_F(EchoServerTest, BodyCutShortIsNeverHandled) {
  // Declares 50 bytes but sends 3, then pauses 1500 ms, longer than the 400 ms read timeout. The
  // handler never sees a partial body: the server either closes silently or answers 408, and both
  // are accepted.
  auto r = send_raw_paused(server.port(), "POST /x HTTP/1.1\r\nContent-Length: 50\r\n\r\nabc", 1500, "def");
  if (r.answered) EXPECT_EQ(r.status, 408);
}

TEST_F(EchoServerTest, BodySentInPiecesIsAssembled) {
  // The 50 ms pause stays within the timeout, so the two pieces are joined. Only the declared 6
  // bytes are handed over; "ghi" beyond Content-Length is not part of the body.
  auto r = send_raw_paused(server.port(), "POST /x HTTP/1.1\r\nContent-Length: 6\r\n\r\nabc", 50, "defghi");
  EXPECT_EQ(r.json()["size"], 6);
  EXPECT_EQ(r.json()["head"], "abcdef");
}

TEST_F(EchoServerTest, UnreadableRequestsAreClosedUnanswered) {
  // A head with no blank line, a request line with a single token, and a header section over
  // kMaxHeaderBytes are all closed without any status line.
  const std::string cases[] = {
      "GET / HTTP/1.1\r\nHost: x\r\n",                                        // silent before the blank line
      "GET\r\n\r\n",                                                           // one token
      "GET / HTTP/1.1\r\nX: " + std::string(http::kMaxHeaderBytes + 10, 'a'),  // header section too large
  };
  for (const auto& request : cases) EXPECT_FALSE(send_raw(server.port(), request).answered) << request.substr(0, 20);
}

TEST_F(EchoServerTest, PathIsDecodedAndQueryKeptRaw) {
  // In the path, + becomes a space and percent escapes are decoded as UTF-8. The query is passed
  // on undecoded.
  auto r = http_get(server.port(), "/a+b/%C3%A9t%C3%A9?x=%20y");
  EXPECT_EQ(r.json()["path"], "/a b/été");
  EXPECT_EQ(r.json()["query"], "x=%20y");
}

// A handler that throws becomes a 500 answer. After stop, the same port can be started again as an
// exact port.
TEST(HttpServer, HandlerExceptionBecomes500AndRestartWorks) {
  http::Server server;
  ASSERT_TRUE(server.start({}, [](const http::Request&) -> http::Response { throw std::runtime_error("boom"); }));
  auto r = http_get(server.port(), "/");
  EXPECT_EQ(r.status_line, "HTTP/1.1 500 Internal Server Error");
  std::uint16_t port = server.port();
  server.stop();
  EXPECT_FALSE(server.running());
  http::ServerOptions exact;
  exact.port = port;  // one exact port, no fallback: free again after stop
  ASSERT_TRUE(server.start(exact, [](const http::Request&) { return http::text_response(200, "ok"); }));
  EXPECT_EQ(http_get(port, "/").body, "ok");
}

TEST(HttpServer, ExactPortTakenFailsWithoutFallback) {
  auto holder = PortHolder::take(free_port());
  ASSERT_TRUE(holder);
  http::Server probe;
  ASSERT_TRUE(probe.start({}, [](const http::Request&) { return http::text_response(200, ""); }));
  std::uint16_t busy = probe.port();
  // A second server asked for exactly the port the probe already holds fails at the bind stage
  // with a system message, and does not fall back to another port.
  http::Server server;
  http::ServerOptions exact;
  exact.port = busy;
  auto started = server.start(exact, [](const http::Request&) { return http::text_response(200, ""); });
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().stage, http::StartError::Stage::bind);
  EXPECT_FALSE(started.error().system_message.empty());
}

}  // namespace
}  // namespace norvane::testing
