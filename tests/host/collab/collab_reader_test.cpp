// The request reader and the response writer, on bytes.
#include <gtest/gtest.h>

#include <fstream>

#include "host/http/request_reader.h"
#include "host/collab/router.h"
#include "host/collab/static_files.h"
#include "tests/host/collab/fixtures.h"

namespace norvane::http {
namespace {

// Invalid or signed values give 0, a leading plus is accepted, and anything above 4,194,304 is
// capped to that value instead of being refused.
TEST(ContentLength, Rules) {
  struct Case {
    const char* value;
    std::size_t expected;
  };
  const Case cases[] = {{"12", 12},      {"+12", 12},        {"", 0},        {"+", 0},       {"-5", 0},
                        {"1 2", 0},      {"0x10", 0},        {"12a", 0},     {"4194304", 4194304},
                        {"4194305", 4194304}, {"10000000", 4194304}, {"99999999999999999999999999", 4194304}};
  for (const auto& c : cases) EXPECT_EQ(parse_content_length(c.value), c.expected) << c.value;
}

TEST(ContentLength, FollowsACallersLargerCap) {
  // 64 << 20 is 67,108,864; a cap passed by the caller replaces the default one.
  constexpr std::size_t cap = std::size_t{64} << 20;
  struct Case {
    const char* value;
    std::size_t expected;
  };
  const Case cases[] = {{"10485760", 10485760}, {"67108864", cap}, {"67108865", cap}, {"99999999999999999999999999", cap}};
  for (const auto& c : cases) EXPECT_EQ(parse_content_length(c.value, cap), c.expected) << c.value;
  // 5 << 20 bytes is above the default 4,194,304 cap, so the full body only arrives because the
  // larger cap is passed on.
  const std::string body(5 << 20, 'b');
  auto request = parse_request("POST /x HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body, cap);
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->body.size(), body.size());
}

TEST(UrlDecode, Rules) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Bad or cut-off escapes stay as written, a plus becomes a space, and escaped dots are decoded,
  // so "/%2e%2E/x" gives "/../x".
  const Case cases[] = {{"/a+b", "/a b"},          {"/a%20b", "/a b"},       {"/%2e%2E/x", "/../x"},
                        {"/100%", "/100%"},        {"/%zz", "/%zz"},         {"/%4", "/%4"},
                        {"/caf%C3%A9", "/café"},   {"/%FF", "/\xEF\xBF\xBD"}, {"/%C3", "/\xEF\xBF\xBD"},
                        {"/%ED%A0%80", "/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}};
  for (const auto& c : cases) EXPECT_EQ(url_decode(c.in), c.out) << c.in;
}

TEST(ParseRequest, HeadAndBody) {
  auto request = parse_request(
      "POST  /api/wifi/login?x=1&y=%20 HTTP/1.1\r\n"
      "Host: h\r\nX-Thing:  first \r\nx-thing: second\r\nnot a header\r\nContent-Length: 5\r\n\r\nhello-extra");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->method, "POST");
  EXPECT_EQ(request->path, "/api/wifi/login");
  EXPECT_EQ(request->query, "x=1&y=%20");
  // Header names are lowercased, values are trimmed, and a later repeat of a header replaces an
  // earlier one.
  EXPECT_EQ(request->header("x-thing"), "second");
  EXPECT_EQ(request->headers.count("not a header"), 0u);
  // The body stops at Content-Length; anything after it is dropped.
  EXPECT_EQ(request->body, "hello");
}

TEST(ParseRequest, ClosedUnanswered) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"no blank line", "GET / HTTP/1.1\r\nHost: x\r\n"},
      {"one token", "GET\r\n\r\n"},
      {"empty request line", "\r\n\r\n"},
      {"oversize head", "GET / HTTP/1.1\r\nX: " + std::string(70000, 'a') + "\r\n\r\n"},
  };
  // Each of these bytes gives no request at all, so the connection is closed without an answer.
  for (const auto& c : cases) EXPECT_FALSE(parse_request(c.bytes)) << c.name;
  // Just under the limit is fine.
  EXPECT_TRUE(parse_request("GET / HTTP/1.1\r\nX: " + std::string(60000, 'a') + "\r\n\r\n"));
}

TEST(ParseRequest, ShortBodyIsWhatArrived) {
  // A body shorter than its announced length is returned as it arrived, not refused.
  auto request = parse_request("POST /x HTTP/1.1\r\nContent-Length: 100\r\n\r\nabc");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->body, "abc");
}

TEST(Bearer, Rules) {
  struct Case {
    const char* header;
    const char* token;
  };
  // "Bearer" and "bearer" are accepted but "BEARER" is not; spaces around the token are removed,
  // and a missing token gives an empty string.
  const Case cases[] = {{"Bearer abc", "abc"}, {"bearer  abc ", "abc"}, {"BEARER abc", ""}, {"Bearer", ""},
                        {"Bearer ", ""},       {"Basic abcdef", ""},    {"  Bearer x", "x"}};
  for (const auto& c : cases) {
    Request request;
    // The header value is trimmed first, as the request parser does for values.
    request.headers["authorization"] = trim(c.header);
    EXPECT_EQ(collab::bearer_token(request), c.token) << c.header;
  }
}

TEST(Response, Serialisation) {
  Response response = json_response(409, "{}");
  // The headers are written in this exact order, and Connection: close is always present.
  EXPECT_EQ(serialize_response(response, false),
            "HTTP/1.1 409 Conflict\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: 2\r\n"
            "Cache-Control: no-store\r\nConnection: close\r\nX-Content-Type-Options: nosniff\r\n\r\n{}");
  // With true, the body is left out but Content-Length still counts it; a code with no reason
  // phrase of its own gets "Internal Server Error".
  EXPECT_EQ(serialize_response(text_response(418, "x"), true),
            "HTTP/1.1 418 Internal Server Error\r\nContent-Type: text/plain\r\nContent-Length: 1\r\n"
            "Cache-Control: no-store\r\nConnection: close\r\nX-Content-Type-Options: nosniff\r\n\r\n");
  // Each status code the server sends must have its own reason phrase.
  for (int code : {200, 204, 400, 401, 403, 404, 405, 409, 429, 503}) EXPECT_NE(reason_phrase(code), "Internal Server Error");
}

TEST(StaticFiles, FolderFilesGetTheirContentTypes) {
  norvane::testing::TempDir dir;
  struct Case {
    const char* name;
    const char* type;
  };
  // The extension is matched case-insensitively, and a name with no dot or an unknown extension
  // gets application/octet-stream.
  const Case cases[] = {{"a.HTML", "text/html; charset=utf-8"}, {"x.mjs", "application/javascript; charset=utf-8"},
                        {"s.css", "text/css; charset=utf-8"},   {"i.svg", "image/svg+xml"},
                        {"p.jpeg", "image/jpeg"},               {"f.woff2", "font/woff2"},
                        {"m.json", "application/json; charset=utf-8"}, {"z.ico", "image/x-icon"},
                        {"js", "application/octet-stream"},     {"data.bin", "application/octet-stream"}};
  for (const auto& c : cases) std::ofstream(dir.path() / c.name) << "x";
  const StaticSite site{{}, dir.path(), ""};
  for (const auto& c : cases) {
    auto file = site.find(std::string("/") + c.name);
    ASSERT_TRUE(file.has_value()) << c.name;
    EXPECT_EQ(file->content_type, c.type) << c.name;
  }
}

TEST(StaticFiles, MarkerInjection) {
  const std::string meta = R"(<meta name="m" />)";
  // The marker is placed before every "</head>", and appended at the end when there is none.
  EXPECT_EQ(inject_marker("<head></head><p></head>", meta), "<head><meta name=\"m\" /></head><p><meta name=\"m\" /></head>");
  EXPECT_EQ(inject_marker("<p>x</p>", meta), "<p>x</p><meta name=\"m\" />");
  // Invalid UTF-8 in the page is replaced with U+FFFD while the marker is added.
  EXPECT_EQ(inject_marker("a\xFF</head>", meta), "a\xEF\xBF\xBD<meta name=\"m\" /></head>");
}

}  // namespace
}  // namespace norvane::http
