// A plain HTTP/1.1 exchange with the collaboration server on 127.0.0.1 for the bench programs, and
// a sign-in over it as a page does (a nonce from /salt, HMAC proofs of the stored digests), so
// that the benches depend on the protocol rather than on the server's inner interfaces.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "host/collab/sha256.h"
#include "host/collab/state.h"

namespace bench {

// One request, one connection; the whole answer (head and body) as received, "" when it failed.
inline std::string exchange(int port, const std::string& method, const std::string& target, const std::string& headers = "",
                            const std::string& body = "") {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return {};
  }
  std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" + headers;
  if (!body.empty()) request += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  request += "\r\n" + body;
  for (std::size_t at = 0; at < request.size();) {
    long n = write(fd, request.data() + at, request.size() - at);
    if (n <= 0) break;
    at += static_cast<std::size_t>(n);
  }
  std::string answer;
  char buffer[65536];
  for (long n; (n = read(fd, buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  return answer;
}

inline std::string body_of(const std::string& answer) {
  auto at = answer.find("\r\n\r\n");
  return at == std::string::npos ? std::string() : answer.substr(at + 4);
}

// The session token of a sign-in of `identifiant`, "" when refused (the answer on stderr).
inline std::string sign_in(int port, const std::string& identifiant, const std::string& pin, const std::string& password) {
  using norvane::collab::Json;
  using norvane::collab::hmac_sha256_hex;
  const Json salt = Json::parse(body_of(exchange(port, "GET", "/api/wifi/salt?identifiant=" + identifiant)), nullptr, false);
  const std::string nonce = salt.is_object() ? salt.value("nonce", "") : "";
  const Json attempt{{"code_invite", ""}, {"device_label", "banc"}, {"identifiant", identifiant},
                     {"mot_de_passe_preuve_hex", password.empty() ? "" : hmac_sha256_hex(password, nonce)},
                     {"nonce", nonce}, {"nouveau_mdp_hash_hex", ""}, {"nouveau_pin_hash_hex", ""}, {"nouveau_sel_hex", ""},
                     {"pin_preuve_hex", hmac_sha256_hex(pin, nonce)}};
  const std::string answer = body_of(exchange(port, "POST", "/api/wifi/login", "", attempt.dump()));
  const Json signed_in = Json::parse(answer, nullptr, false);
  if (!signed_in.is_object() || !signed_in.contains("token")) {
    std::fprintf(stderr, "connexion refusée : %s\n", answer.c_str());
    return {};
  }
  return signed_in["token"].get<std::string>();
}

}  // namespace bench
