// libFuzzer target: arbitrary bytes through the request reader, then, when a request comes out,
// through the collaboration routes and the response writer (scripts/test-fuzz).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "host/http/request_reader.h"
#include "host/collab/router.h"

namespace {

// A fresh state per input, so that sessions and queued changes do not pile up across runs.
// "TKN" in an Authorization header stands for a live session's token, so that inputs reach the
// authenticated routes.
norvane::collab::CollabRouter make_router(norvane::http::Request& request) {
  static const auto snapshot = norvane::collab::parse_json(
      R"({"comptes":[{"id":"c1","identifiant":"awa","role":"operateur","actif":true,"pin_hash_hex":"ab","sel_hex":"00"}],)"
      R"("invitations":[{"code":"123456","collaborateur_id":"c1","statut":"active","expire_le_ms":0}],)"
      R"("tables":{"sejours_passages":[{"id":"s1","version_enregistrement":2}]},"tombstones":[]})");
  auto state = std::make_shared<norvane::collab::CollabState>();  // no state file
  state->apply_snapshot(*snapshot);
  auto& auth = request.headers["authorization"];
  if (auto at = auth.find("TKN"); at != std::string::npos) {
    auto login = norvane::collab::on_the_wire(state->sign_in(norvane::collab::Json{{"identifiant", "awa"}, {"pin_hash_hex", "ab"}}, "10.0.0.1"));
    auth.replace(at, 3, norvane::collab::parse_json(login.body)->value("token", ""));
  }
  return norvane::collab::CollabRouter(state, norvane::http::StaticSite{
      [](const std::string& name) -> std::optional<norvane::http::Asset> {
        if (name == "index.html") return norvane::http::Asset{"<head></head>", "text/html; charset=utf-8"};
        return std::nullopt;
      },
      {}, norvane::collab::kWifiHostMeta});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto request = norvane::http::parse_request(bytes);
  if (!request) return 0;
  if (request->body.size() > norvane::http::kMaxBodyBytes) __builtin_trap();
  request->client_address = "10.0.0.2";
  auto response = make_router(*request).handle(*request);
  (void)norvane::http::serialize_response(response, request->method == "HEAD");
  return 0;
}
