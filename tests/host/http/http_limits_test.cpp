// The generic server against hostile clients: connection and byte caps, deadlines for slow
// clients, exceptions at the connection's boundary. Real sockets; each address of 127.0.0.0/8
// is another client. Small caps so that a handful of sockets reaches them.
#include <gtest/gtest.h>

#include <chrono>
#include <new>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/http/http_server.h"
#include "tests/host/collab/test_client.h"

namespace norvane::testing {
namespace {

using Json = nlohmann::json;
using Steady = std::chrono::steady_clock;

const std::string kBusyConnections = "Serveur occupé : trop de connexions en cours. Réessayez dans un instant.";
const std::string kBusyBytes = "Serveur occupé : trop de données en attente. Réessayez dans un instant.";

http::Response echo(const http::Request& request) {
  return http::json_response(200, Json{{"size", request.body.size()}, {"client", request.client_address}}.dump());
}

std::string get_request() { return "GET /x HTTP/1.1\r\nHost: t\r\n\r\n"; }

std::string post_head(std::size_t length) {
  return "POST /x HTTP/1.1\r\nHost: t\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

// A full request from `source`, answered within a couple of seconds.
RawResponse ask(std::uint16_t port, const std::string& source, const std::string& request) {
  RawConnection connection(port, source);
  connection.send(request);
  return connection.read_answer(3000);
}

long long ms_since(Steady::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - start).count();
}

// Connections are admitted by the accept thread on its own time: give it a moment.
void let_accept() { std::this_thread::sleep_for(std::chrono::milliseconds(150)); }

class Limited : public ::testing::Test {
 protected:
  void start(http::ServerOptions options, http::Handler handler = echo) {
    auto started = server.start(options, std::move(handler));
    ASSERT_TRUE(started) << started.error().system_message;
    port = server.port();
  }
  http::Server server;
  std::uint16_t port = 0;
};

TEST_F(Limited, ConnectionsPastTheClientCapGet503AtOnceAndOthersStillGetIn) {
  http::ServerOptions options;
  options.max_connections_per_client = 2;
  options.max_connections = 8;
  start(options);
  std::vector<RawConnection> idle;
  idle.emplace_back(port, "127.0.0.1");
  idle.emplace_back(port, "127.0.0.1");
  let_accept();

  // Refused before a byte is read, in French.
  RawConnection third(port, "127.0.0.1");
  auto refused = third.read_answer(2000);
  ASSERT_TRUE(refused.answered);
  EXPECT_EQ(refused.status_line, "HTTP/1.1 503 Service Unavailable");
  EXPECT_EQ(refused.json(), (Json{{"ok", false}, {"erreur", kBusyConnections}}));

  EXPECT_EQ(ask(port, "127.0.0.2", get_request()).json()["client"], "127.0.0.2");
  idle.pop_back();
  let_accept();
  EXPECT_EQ(ask(port, "127.0.0.1", get_request()).status, 200);
}

TEST_F(Limited, SlowHeadsAreCutSoThatANormalClientIsServed) {
  http::ServerOptions options;
  options.max_connections = 3;
  options.head_deadline_ms = 20000;  // the cap acts here, not the deadline
  start(options);
  std::vector<RawConnection> slow;
  for (const char* source : {"127.0.0.2", "127.0.0.3", "127.0.0.4"}) {
    slow.emplace_back(port, source);
    slow.back().send("GET / HTTP/1.1\r\n");
    let_accept();
  }
  const auto asked = Steady::now();
  auto normal = ask(port, "127.0.0.1", get_request());
  EXPECT_EQ(normal.status, 200);
  EXPECT_LT(ms_since(asked), 1000);
  // The oldest slow client made room, unanswered; the others are still waiting.
  EXPECT_TRUE(slow[0].closed_within(1000));
  EXPECT_FALSE(slow[2].closed_within(100));
}

TEST_F(Limited, BodiesPastTheByteBudgetGet503AndTheBudgetComesBack) {
  constexpr std::size_t kBody = 64 * 1024;
  http::ServerOptions options;
  options.max_body_bytes = kBody;
  options.max_buffered_bytes = 3 * kBody;
  options.max_buffered_bytes_per_client = kBody;
  start(options);
  const std::string whole = post_head(kBody) + std::string(kBody, 'b');
  // Clients holding a whole body's worth each, sending only its first bytes.
  std::vector<RawConnection> holding;
  auto hold = [&](const char* source) {
    holding.emplace_back(port, source);
    holding.back().send(post_head(kBody) + "debut");
    let_accept();
  };
  hold("127.0.0.2");
  hold("127.0.0.3");
  auto share = ask(port, "127.0.0.2", whole);  // within the total, past this client's share
  EXPECT_EQ(share.status, 503);
  EXPECT_EQ(share.json()["erreur"], kBusyBytes);
  hold("127.0.0.4");
  auto total = ask(port, "127.0.0.5", whole);  // a new client, past the total
  EXPECT_EQ(total.status, 503);
  EXPECT_EQ(total.json()["erreur"], kBusyBytes);
  // A request without a body needs none of the budget.
  EXPECT_EQ(ask(port, "127.0.0.5", get_request()).status, 200);
  for (auto& connection : holding) {
    connection.send(std::string(kBody - 5, 'b'));
    EXPECT_EQ(connection.read_answer(3000).json()["size"], kBody);
  }
  EXPECT_EQ(ask(port, "127.0.0.5", whole).json()["size"], kBody);
}

TEST_F(Limited, AHeadDrippedByteByByteIsCutAtItsDeadline) {
  http::ServerOptions options;
  options.head_deadline_ms = 600;  // each byte comes well within the 5 s allowed per read
  start(options);
  RawConnection slow(port);
  const auto opened = Steady::now();
  bool closed = false;
  for (int i = 0; i < 25 && !closed; ++i) closed = !slow.send("G") || slow.closed_within(150);
  EXPECT_TRUE(closed);
  EXPECT_LT(ms_since(opened), 2000);
  EXPECT_EQ(ask(port, "127.0.0.1", get_request()).status, 200);
}

TEST_F(Limited, ABodyBelowTheMinimumPaceIsAnsweredWithWhatArrived) {
  http::ServerOptions options;
  options.read_timeout_ms = 400;
  options.min_bytes_per_second = 1000;  // 1000 bytes: 400 ms + 1 s allowed
  start(options);
  RawConnection slow(port);
  slow.send(post_head(1000));
  const auto opened = Steady::now();
  bool closed = false;
  for (int i = 0; i < 40 && !closed; ++i) closed = !slow.send("b") || slow.closed_within(100);
  EXPECT_TRUE(closed);
  EXPECT_LT(ms_since(opened), 3000);
}

TEST_F(Limited, ExceptionsOutsideTheHandlerEndOnlyTheirConnection) {
  http::ServerOptions options;
  options.head_check = [](const http::Request& request) -> std::optional<http::Response> {
    if (request.path == "/memoire") throw std::bad_alloc();
    if (request.path == "/autre") throw 42;
    return std::nullopt;
  };
  start(options);
  for (const char* path : {"/memoire", "/autre"}) {
    auto r = ask(port, "127.0.0.1", std::string("GET ") + path + " HTTP/1.1\r\n\r\n");
    EXPECT_EQ(r.status, 500) << path;
  }
  EXPECT_EQ(ask(port, "127.0.0.1", get_request()).status, 200);
}

TEST_F(Limited, AHeadCheckAnswersBeforeTheBodyIsRead) {
  http::ServerOptions options;
  options.max_body_bytes = std::size_t{64} << 20;
  options.head_check = [](const http::Request& request) -> std::optional<http::Response> {
    if (request.header("x-jeton") != "bon") return http::text_response(401, "refus");
    return std::nullopt;
  };
  start(options);
  RawConnection refused(port);
  refused.send(post_head(std::size_t{60} << 20));  // the body never comes
  auto r = refused.read_answer(1500);
  EXPECT_EQ(r.status, 401);
  EXPECT_EQ(r.body, "refus");
}

}  // namespace
}  // namespace norvane::testing
