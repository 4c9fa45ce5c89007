/*
 * Routes the collaboration server's HTTP traffic. `check_head` refuses clients outside the local
 * network, and Host headers that do not name this server, before any body is read. `handle` sends
 * the `/api/wifi/` paths to the shared `CollabState` and every other GET or HEAD to the static
 * site. State replies become JSON responses: shared precompressed parts go out as they are, and
 * other large bodies are gzip-compressed when the client accepts it.
 */
#include "host/collab/router.h"

#include "host/collab/host_guard.h"
#include "host/http/gzip.h"
#include "host/http/query.h"
#include "host/http/request_reader.h"

namespace norvane::collab {
namespace {

// Used for the head refusals, which are never compressed.
http::Response to_response(const WireReply& outcome) { return http::json_response(outcome.status, outcome.body); }

// A large JSON answer goes gzip-compressed to a client that takes it (compressed here unless the
// state already did, once for every reader); small ones plain.
http::Response to_response(Reply reply, const http::Request& request) {
  // Parts are only taken from an accepted reply. They go out as shared buffers without being
  // joined, and the gzip headers are added only when the state compressed them.
  if (reply && !reply->parts.empty()) {
    // Already compressed when the client takes it and it is worth it: sent as the shared parts.
    http::Response response = http::json_response(200, {});
    response.shared_body = std::move(reply->parts);
    if (reply->gzip) {
      response.extra_headers.emplace_back("Content-Encoding", "gzip");
      response.extra_headers.emplace_back("Vary", "Accept-Encoding");
    }
    return response;
  }
  WireReply outcome = on_the_wire(std::move(reply));
  const bool gzip = http::accepts_gzip(request.header("accept-encoding"));
  // Compresses only when the client accepts gzip, the body is not already compressed, and it
  // exceeds `kGzipMinBytes`. `Vary` tells caches that the body depends on `Accept-Encoding`.
  if (!outcome.gzip && gzip && outcome.body.size() > http::kGzipMinBytes) {
    outcome.body = http::gzip(outcome.body);
    outcome.gzip = true;
  }
  http::Response response = http::json_response(outcome.status, std::move(outcome.body));
  if (outcome.gzip) {
    response.extra_headers.emplace_back("Content-Encoding", "gzip");
    response.extra_headers.emplace_back("Vary", "Accept-Encoding");
  }
  return response;
}

}  // namespace

int http_status(Refusal why) {
  switch (why) {
    case Refusal::invalid: return 400;
    case Refusal::not_signed_in: return 401;
    case Refusal::forbidden: return 403;
    case Refusal::not_found: return 404;
    case Refusal::conflict: return 409;
    case Refusal::too_many_attempts: return 429;
    case Refusal::unavailable: return 503;
  }
  // Reached only if `why` holds a value outside the listed enumerators.
  return 500;
}

WireReply on_the_wire(Reply reply) {
  if (!reply) return {http_status(reply.error().why), reply.error().body, false};
  std::string body = std::move(reply->body);
  // An accepted reply's wire body is its `body` followed by each part in order. A refusal's body
  // passes through unchanged.
  for (const auto& part : reply->parts) body += *part;
  return {200, std::move(body), reply->gzip};
}

std::optional<std::uint64_t> depuis_of(std::string_view query) { return http::query_unsigned(query, "depuis"); }

std::string bearer_token(const http::Request& request) {
  std::string value = http::trim(request.header("authorization"));
  // "Bearer " is 7 characters, so a trimmed value of 6 or fewer gives "". Only "Bearer" and
  // "bearer" are accepted, not "BEARER". The token is trimmed, so "Bearer   abc" gives "abc".
  if (value.size() <= 6) return {};
  if (value.rfind("Bearer ", 0) != 0 && value.rfind("bearer ", 0) != 0) return {};
  return http::trim(std::string_view(value).substr(7));
}

CollabRouter::CollabRouter(std::shared_ptr<CollabState> state, http::StaticSite site, std::string extra_host)
    : state_(std::move(state)), site_(std::move(site)), extra_host_(std::move(extra_host)) {}

std::optional<http::Response> CollabRouter::check_head(const http::Request& request) const {
  if (!is_local_network_address(request.client_address)) return to_response(WireReply{403, error_body(kOutsideNetwork)});
  // The address and port checked against Host are the ones the state currently shows.
  const auto [address, port] = state_->endpoint();
  if (!is_own_host(request.header("host"), address, port, extra_host_)) return to_response(WireReply{403, error_body(kWrongHost)});
  return std::nullopt;
}

http::Response CollabRouter::handle(const http::Request& request) const {
  const std::string& method = request.method;
  const std::string& path = request.path;
  // OPTIONS gets 204 on every path, before any route or token is looked at.
  if (method == "OPTIONS") return http::text_response(204, {});

  // Bodies are parsed before the state lock is taken.
  if (method == "GET" && path == "/api/wifi/info") return to_response(state_->info(), request);
  if (method == "GET" && path == "/api/wifi/salt") return to_response(state_->salt(http::query_value(request.query, "identifiant"), request.client_address), request);
  if (method == "POST" && path == "/api/wifi/rejoindre") {
    return to_response(state_->reserve_invitation(parse_body_object(request.body), request.client_address), request);
  }
  if (method == "POST" && path == "/api/wifi/login") {
    return to_response(state_->sign_in(parse_body_object(request.body), request.client_address), request);
  }
  if (method == "POST" && path == "/api/wifi/logout") return to_response(state_->sign_out(bearer_token(request)), request);
  if (method == "GET" && path == "/api/wifi/snapshot") {
    const bool gzip = http::accepts_gzip(request.header("accept-encoding"));
    // The gzip preference is passed down so the state can compress once and share the result among
    // readers. A missing or non-numeric `depuis` gives nullopt.
    return to_response(state_->snapshot(bearer_token(request), depuis_of(request.query), gzip), request);
  }
  if (method == "POST" && path == "/api/wifi/mutate") {
    return to_response(state_->mutate(bearer_token(request), parse_body_object(request.body)), request);
  }
  // Any other GET or HEAD, including unknown `/api/wifi/` paths, goes to the static site. Every
  // other method gets 405.
  if (method == "GET" || method == "HEAD") return site_.serve(request, {kJoinPath});
  return http::text_response(405, "Method Not Allowed");
}

}  // namespace norvane::collab
