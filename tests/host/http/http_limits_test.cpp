// The generic server against hostile clients: connection and byte caps, deadlines for slow
// clients, exceptions at the connection's boundary. Real sockets; each address of 127.0.0.0/8
// is another client. Small caps so that a handful of sockets reaches them.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/http/connection_limits.h"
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

// Connections are admitted by the accept thread on its own time: give it a moment.
void let_accept() { std::this_thread::sleep_for(std::chrono::milliseconds(150)); }

// A client socket for what RawConnection does not do: ending its sending side, reading the answer
// while it goes on sending, telling a reset or an end without waiting.
class Client {
 public:
  // receive_buffer > 0: the socket's receive buffer, set small to keep an unread answer on the server.
  explicit Client(std::uint16_t port, const std::string& source = "127.0.0.1", int receive_buffer = 0)
      : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    if (fd_ < 0) throw std::runtime_error("socket");
    if (receive_buffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &local.sin_addr);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd_, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
      ::close(fd_);
      throw std::runtime_error("connect");
    }
  }
  Client(Client&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Client(const Client&) = delete;
  ~Client() {
    if (fd_ >= 0) ::close(fd_);
  }
  // False once the server has closed the connection (the first send after it may still pass).
  bool send(const std::string& bytes) { return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size()); }
  void finish_sending() { ::shutdown(fd_, SHUT_WR); }
  // What the server sends until it ends its side (or resets), waiting at most timeout_ms.
  std::string read_until_end(int timeout_ms) {
    const auto deadline = Steady::now() + std::chrono::milliseconds(timeout_ms);
    std::string all;
    char buffer[4096];
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
      pollfd p{fd_, POLLIN, 0};
      if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
      ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      all.append(buffer, static_cast<std::size_t>(n));
    }
    return all;
  }
  // The first `count` bytes of the answer (fewer when it ends or the wait runs out); the rest is left unread.
  std::string read_first(std::size_t count, int timeout_ms) {
    std::string got;
    const auto deadline = Steady::now() + std::chrono::milliseconds(timeout_ms);
    while (got.size() < count) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
      pollfd p{fd_, POLLIN, 0};
      if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
      char buffer[64];
      ssize_t n = ::recv(fd_, buffer, std::min(sizeof buffer, count - got.size()), 0);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }
  // True when the server has ended or reset the connection (without waiting).
  bool ended() {
    char byte;
    ssize_t n = ::recv(fd_, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
  }

 private:
  int fd_;
};

// Waits (bounded) until `done` holds; false when it never did.
template <class F>
bool eventually(F done, int timeout_ms = 5000) {
  const auto deadline = Steady::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (Steady::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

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

TEST_F(Limited, OneAddressHoldsSixteenConnectionsAtMost) {
  start(http::ServerOptions{});
  std::vector<RawConnection> idle;
  for (int i = 0; i < 16; ++i) idle.emplace_back(port, "127.0.0.3");
  let_accept();
  RawConnection seventeenth(port, "127.0.0.3");
  EXPECT_EQ(seventeenth.read_answer(2000).status, 503);
  EXPECT_EQ(ask(port, "127.0.0.4", get_request()).status, 200);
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
  auto normal = ask(port, "127.0.0.1", get_request());
  EXPECT_EQ(normal.status, 200);
  // The slowest (here also the oldest) slow client made room, unanswered; the others are still waiting.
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
  bool closed = false;
  for (int i = 0; i < 25 && !closed; ++i) closed = !slow.send("G") || slow.closed_within(150);
  EXPECT_TRUE(closed);  // within about 2 s of dripping, where the drip itself would go on
  EXPECT_EQ(ask(port, "127.0.0.1", get_request()).status, 200);
}

// A handler sees only whole requests. A body that stops coming is answered 408, one whose client
// stopped sending gets no answer, one announced past the cap 413 unread: never a 400, which a
// phone would take as a final refusal of its change.
TEST_F(Limited, AnIncompleteOrOversizeBodyNeverReachesTheHandler) {
  http::ServerOptions options;
  options.read_timeout_ms = 300;
  options.min_bytes_per_second = 1000;  // 50 bytes: 350 ms allowed
  options.max_body_bytes = 4096;
  auto calls = std::make_shared<std::atomic<int>>(0);
  start(options, [calls](const http::Request& request) {
    ++*calls;
    return echo(request);
  });
  struct Case {
    const char* why;
    std::string sent;
    bool then_finish;        // the client ends its sending side
    std::string status_line;  // "" : closed without an answer
    std::string erreur;
    int handled;
  };
  const Case cases[] = {
      {"stalls after 3 of 50 bytes", post_head(50) + "abc", false, "HTTP/1.1 408 Request Timeout",
       "Requête incomplète : l'envoi s'est interrompu. Réessayez.", 0},
      {"stops sending after 3 of 50 bytes", post_head(50) + "abc", true, "", "", 0},
      {"announces one byte past the cap", post_head(4097) + "abc", false, "HTTP/1.1 413 Content Too Large",
       "Requête trop volumineuse (4 Kio au plus).", 0},
      {"announces far past the cap", post_head(std::size_t{1} << 30), true, "HTTP/1.1 413 Content Too Large",
       "Requête trop volumineuse (4 Kio au plus).", 0},
      {"sends the whole cap", post_head(4096) + std::string(4096, 'b'), false, "HTTP/1.1 200 OK", "", 1},
  };
  for (const auto& c : cases) {
    *calls = 0;
    Client client(port);
    client.send(c.sent);
    if (c.then_finish) client.finish_sending();
    const std::string answer = client.read_until_end(3000);
    EXPECT_EQ(answer.substr(0, answer.find("\r\n")), c.status_line) << c.why;
    if (!c.erreur.empty()) {
      const auto body = Json::parse(answer.substr(answer.find("\r\n\r\n") + 4), nullptr, false);
      EXPECT_EQ(body, (Json{{"ok", false}, {"erreur", c.erreur}})) << c.why;
    }
    EXPECT_EQ(calls->load(), c.handled) << c.why;
  }
}

// After an early answer the server reads what the client still sends for one deadline in all,
// not one per read: a client trickling a byte every 50 ms is let go after about half a second.
TEST_F(Limited, AClientTricklingAfterAnEarlyAnswerIsCutWithinTheDrainDeadline) {
  http::ServerOptions options;
  options.head_check = [](const http::Request&) -> std::optional<http::Response> { return http::text_response(401, "refus"); };
  start(options);
  Client trickler(port);
  trickler.send(post_head(1 << 20) + "x");
  const std::string answer = trickler.read_until_end(2000);  // the answer, then the end of the server's side
  EXPECT_EQ(answer.substr(0, answer.find("\r\n")), "HTTP/1.1 401 Unauthorized");
  bool cut = false;
  // 60 bytes over 3 s, far below the drain's byte cap: only its deadline can end it.
  for (int i = 0; i < 60 && !cut; ++i) {
    cut = !trickler.send("x");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(cut);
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

// All slots taken by clients trickling their heads from eight other addresses: each normal request
// still gets in, and for each one exactly one trickler is cut to make room.
TEST_F(Limited, WithEverySlotTakenByTricklersANormalRequestIsAnswered) {
  http::ServerOptions options;
  options.max_connections = 32;
  options.head_deadline_ms = 30000;  // the cap acts here, not the deadline
  start(options);
  std::vector<Client> tricklers;
  for (int a = 2; a <= 9; ++a) {
    for (int i = 0; i < 4; ++i) {
      tricklers.emplace_back(port, "127.0.0." + std::to_string(a));
      tricklers.back().send("GET /lent HTTP/1.1\r\nX-Lent: ");
    }
  }
  let_accept();
  auto cut = [&] {
    int n = 0;
    for (auto& t : tricklers) n += t.ended() ? 1 : 0;
    return n;
  };
  ASSERT_EQ(cut(), 0);
  for (int round = 1; round <= 4; ++round) {
    if (round > 1) {
      // The slot the last normal request left is taken again.
      tricklers.emplace_back(port, "127.0.0." + std::to_string(round));
      tricklers.back().send("GET /lent HTTP/1.1\r\nX-Lent: ");
    }
    for (auto& t : tricklers) t.send("a");
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(ask(port, "127.0.0.1", get_request()).status, 200) << "round " << round;
    EXPECT_TRUE(eventually([&] { return cut() >= round; })) << "round " << round;
    EXPECT_EQ(cut(), round) << "round " << round;
  }
}

// A client whose head came at once but whose body trickles holds a slot like a slow head: when
// the slots are full it is cut, unanswered, for a normal request.
TEST_F(Limited, BodiesTricklingInEverySlotMakeRoomForANormalRequest) {
  http::ServerOptions options;
  options.max_connections = 2;
  auto calls = std::make_shared<std::atomic<int>>(0);
  start(options, [calls](const http::Request& request) {
    ++*calls;
    return echo(request);
  });
  std::vector<Client> slow;
  for (const char* source : {"127.0.0.2", "127.0.0.3"}) {
    slow.emplace_back(port, source);
    slow.back().send(post_head(1000) + "debut");
  }
  let_accept();
  auto normal = ask(port, "127.0.0.1", get_request());
  EXPECT_EQ(normal.status, 200);
  EXPECT_EQ(normal.json()["client"], "127.0.0.1");
  EXPECT_TRUE(eventually([&] { return slow[0].ended() || slow[1].ended(); }));
  const int ended = (slow[0].ended() ? 1 : 0) + (slow[1].ended() ? 1 : 0);
  EXPECT_EQ(ended, 1);
  for (auto& s : slow) {
    if (s.ended()) {
      EXPECT_EQ(s.read_until_end(1000), "");  // cut, never answered
    }
  }
  EXPECT_EQ(calls->load(), 1);  // the normal request only
}

// Answers count in the byte budget as long as their connection holds them: clients that ask for
// big answers and leave them unread hold at most the budget, further ones get 503 at once (their
// answer dropped), and other clients' ordinary requests are still answered.
TEST_F(Limited, BigAnswersLeftUnreadStayWithinTheByteBudget) {
  constexpr std::size_t kAnswer = std::size_t{1} << 20;
  http::ServerOptions options;
  options.max_buffered_bytes = 6 * kAnswer;            // five answers with their heads
  options.max_buffered_bytes_per_client = 3 * kAnswer;  // two per address
  auto calls = std::make_shared<std::atomic<int>>(0);
  start(options, [calls](const http::Request& request) {
    ++*calls;
    if (request.path == "/gros") return http::text_response(200, std::string(kAnswer, 'g'));
    if (request.path == "/enorme") return http::text_response(200, std::string(8 * kAnswer, 'e'));  // past the total
    return echo(request);
  });
  const std::string big = "GET /gros HTTP/1.1\r\nHost: t\r\n\r\n";
  std::vector<Client> flood;
  for (int a = 2; a <= 5; ++a) {
    for (int i = 0; i < 6; ++i) {
      flood.emplace_back(port, "127.0.0." + std::to_string(a), 4096);
      flood.back().send(big);
    }
  }
  int started = 0, refused = 0;
  for (auto& client : flood) {
    const std::string status = client.read_first(12, 3000);
    if (status == "HTTP/1.1 200") ++started;
    if (status == "HTTP/1.1 503") ++refused;
  }
  EXPECT_EQ(started, 5);
  EXPECT_EQ(refused, 24 - 5);
  EXPECT_GE(server.held_bytes(), 5 * kAnswer);
  EXPECT_LE(server.held_bytes(), options.max_buffered_bytes);

  auto normal = ask(port, "127.0.0.9", get_request());
  EXPECT_EQ(normal.status, 200);
  EXPECT_EQ(normal.json()["client"], "127.0.0.9");
  auto past = ask(port, "127.0.0.9", big);
  EXPECT_EQ(past.status, 503);
  EXPECT_EQ(past.json()["erreur"], kBusyBytes);

  flood.clear();  // the readers go: their answers' bytes come back
  EXPECT_TRUE(eventually([&] { return server.held_bytes() == 0; }));
  EXPECT_EQ(ask(port, "127.0.0.9", big).body.size(), kAnswer);

  // One answer larger than the whole budget still goes when nothing else is held; then its
  // address gets 503 before any handler runs, and other addresses get their small answers only.
  Client holder(port, "127.0.0.6", 4096);
  holder.send("GET /enorme HTTP/1.1\r\nHost: t\r\n\r\n");
  EXPECT_EQ(holder.read_first(12, 3000), "HTTP/1.1 200");
  const int made = calls->load();
  auto more = ask(port, "127.0.0.6", get_request());
  EXPECT_EQ(more.status, 503);
  EXPECT_EQ(more.json()["erreur"], kBusyBytes);
  EXPECT_EQ(calls->load(), made);
  EXPECT_EQ(ask(port, "127.0.0.9", get_request()).status, 200);
  Client larger(port, "127.0.0.7", 4096);
  larger.send("GET /enorme HTTP/1.1\r\nHost: t\r\n\r\n");
  EXPECT_EQ(larger.read_first(12, 3000), "HTTP/1.1 503");
  EXPECT_EQ(ask(port, "127.0.0.9", get_request()).status, 200);
}

// Which answers the budget takes, on counts of the test's own.
TEST(ConnectionLimitsAnswers, AnAnswerPastTheBudgetIsRefusedUnlessNothingElseIsHeld) {
  struct Case {
    const char* why;
    std::size_t others;        // held by another address
    std::size_t own;           // already held by the same address
    std::size_t answer;
    bool taken;
  };
  // Budget: 100 in all, 40 per address.
  const Case cases[] = {
      {"within both caps", 50, 10, 30, true},
      {"past the address's share", 0, 20, 30, false},
      {"past the total", 70, 0, 40, false},
      {"larger than a share, the address holding nothing", 30, 0, 60, true},
      {"larger than a share, past the total", 50, 0, 60, false},
      {"larger than the total, nothing held", 0, 0, 500, true},
      {"larger than the total, another address holding bytes", 1, 0, 500, false},
      {"anything, while an answer larger than the total is held", 500, 0, 1, false},
      {"anything from its address, while one larger than its share is held", 0, 60, 1, false},
  };
  for (const auto& c : cases) {
    http::ConnectionLimits limits(http::Limits{8, 8, 100, 40, std::chrono::milliseconds(100)});
    auto other = limits.admit("10.0.0.1", -1);
    auto own = limits.admit("10.0.0.2", -1);
    auto asking = limits.admit("10.0.0.2", -1);
    ASSERT_TRUE(other && own && asking);
    if (c.others) {
      ASSERT_TRUE(limits.reserve_answer(*other, c.others)) << c.why;
    }
    if (c.own) {
      ASSERT_TRUE(limits.reserve_answer(*own, c.own)) << c.why;
    }
    EXPECT_EQ(limits.reserve_answer(*asking, c.answer), c.taken) << c.why;
    EXPECT_EQ(limits.buffered_bytes(), c.others + c.own + (c.taken ? c.answer : 0)) << c.why;
    limits.release(*asking);
    EXPECT_EQ(limits.buffered_bytes(), c.others + c.own) << c.why;
  }
}

// Which connection makes room when every slot is taken, on a clock of the test's own.
TEST(ConnectionLimitsCut, TheConnectionWithTheLeastProgressMakesRoom) {
  using Clock = http::ConnectionLimits::Clock;
  const Clock::time_point t0 = Clock::now();
  struct Slot {
    int admitted_ms;
    std::size_t received;
    bool serving;
    int writing_ms = -1;  // from then on writing a big answer, `received` of it gone
  };
  struct Case {
    const char* why;
    std::vector<Slot> slots;
    int now_ms;
    std::optional<std::size_t> cut;  // nullopt: the newcomer is refused
  };
  const Case cases[] = {
      {"the slowest, not the oldest", {{0, 4000, false}, {1000, 10, false}, {2000, 400, false}}, 3000, 1},
      {"the older one on a tie", {{0, 30, false}, {1000, 20, false}}, 3000, 0},
      {"a request younger than its grace is not judged", {{0, 500, false}, {2950, 0, false}}, 3000, 0},
      {"all within their grace: the oldest", {{2920, 300, false}, {2950, 0, false}}, 3000, 0},
      {"a request being served is never cut", {{0, 0, true}, {1000, 900, false}}, 3000, 1},
      {"all being served: the newcomer is refused", {{0, 0, true}, {1000, 0, true}}, 3000, std::nullopt},
      {"an answer left unread is judged from its start", {{0, 0, true, 1000}, {1000, 900, false}}, 3000, 0},
      {"an answer read at pace outlasts a slow request", {{1000, 900, false}, {0, 1000000, true, 2000}}, 3000, 0},
  };
  for (const auto& c : cases) {
    http::ConnectionLimits limits(http::Limits{c.slots.size(), 100, 1 << 20, 1 << 20, std::chrono::milliseconds(100)});
    std::vector<http::ConnectionLimits::Id> ids;
    for (std::size_t i = 0; i < c.slots.size(); ++i) {
      const Slot& slot = c.slots[i];
      auto id = limits.admit("10.0.0." + std::to_string(i + 1), -1, t0 + std::chrono::milliseconds(slot.admitted_ms));
      ASSERT_TRUE(id) << c.why;
      ASSERT_TRUE(limits.progress(*id, slot.received)) << c.why;
      if (slot.serving) {
        ASSERT_TRUE(limits.serving(*id)) << c.why;
      }
      if (slot.writing_ms >= 0) {
        ASSERT_TRUE(limits.writing(*id, t0 + std::chrono::milliseconds(slot.writing_ms))) << c.why;
        ASSERT_TRUE(limits.progress(*id, slot.received)) << c.why;
      }
      ids.push_back(*id);
    }
    auto newcomer = limits.admit("10.0.0.99", -1, t0 + std::chrono::milliseconds(c.now_ms));
    EXPECT_EQ(newcomer.has_value(), c.cut.has_value()) << c.why;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      EXPECT_EQ(limits.progress(ids[i], 0), !(c.cut && *c.cut == i)) << c.why << ": slot " << i;
    }
    EXPECT_EQ(limits.connections(), c.slots.size()) << c.why;
  }
}

// stop() waits for a handler still at work, so that what it uses can be destroyed right after.
TEST(ServerStop, WaitsForAHandlerStillRunning) {
  struct Used {
    std::atomic<int> writes{0};
  };
  auto used = std::make_unique<Used>();
  std::atomic<bool> entered{false};
  std::atomic<bool> finished{false};
  http::Server server;
  Used* seen = used.get();
  ASSERT_TRUE(server.start({}, [&entered, &finished, seen](const http::Request&) {
    entered = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // slow work, under way at the stop
    seen->writes++;  // a use after free, under ASan, if stop() did not wait
    finished = true;
    return http::text_response(200, "tard");
  }));
  RawConnection client(server.port());
  client.send(get_request());
  ASSERT_TRUE(eventually([&] { return entered.load(); }));
  EXPECT_TRUE(server.stop());
  EXPECT_TRUE(finished.load());
  EXPECT_EQ(used->writes.load(), 1);
  used.reset();
  EXPECT_TRUE(client.closed_within(2000));
}

// Connections still sending their body when the server stops are cut: stop() does not wait for
// them, and their handler never runs.
TEST(ServerStop, CutsConnectionsStillSendingTheirBody) {
  auto calls = std::make_shared<std::atomic<int>>(0);
  http::Server server;
  ASSERT_TRUE(server.start({}, [calls](const http::Request&) {
    ++*calls;
    return http::text_response(200, "");
  }));
  Client uploading(server.port());
  uploading.send(post_head(100000) + "debut");
  let_accept();
  EXPECT_TRUE(server.stop());
  EXPECT_EQ(uploading.read_until_end(2000), "");
  EXPECT_EQ(calls->load(), 0);
}

// A handler stuck in its own work past the bound: stop() gives up and says so.
TEST(ServerStop, ReportsAHandlerStillStuckAfterTheWait) {
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto done = std::make_shared<std::atomic<bool>>(false);
  auto entered = std::make_shared<std::atomic<bool>>(false);
  http::Server server;
  ASSERT_TRUE(server.start({}, [release, done, entered](const http::Request&) {
    *entered = true;
    while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    *done = true;
    return http::text_response(200, "");
  }));
  RawConnection client(server.port());
  client.send(get_request());
  ASSERT_TRUE(eventually([&] { return entered->load(); }));
  EXPECT_FALSE(server.stop());
  EXPECT_FALSE(done->load());
  *release = true;
  EXPECT_TRUE(eventually([&] { return done->load(); }));
}

}  // namespace
}  // namespace norvane::testing
