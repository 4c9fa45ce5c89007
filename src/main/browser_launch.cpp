/*
 * Names browser mode's per-port cookie and reads one cookie's value out of a Cookie header.
 */
#include "src/main/browser_launch.h"

#include "host/http/request_reader.h"

namespace norvane {

// Port 47821 gives "orvela_hote_47821".
std::string browser_cookie_name(std::uint16_t port) { return "orvela_hote_" + std::to_string(port); }

std::string cookie_value(std::string_view header, std::string_view name) {
  std::size_t pos = 0;
  // Splits on ';', compares names after http::trim, and returns the first match; pairs without '='
  // are skipped.
  while (pos <= header.size()) {
    std::size_t end = header.find(';', pos);
    if (end == std::string_view::npos) end = header.size();
    std::string_view pair = header.substr(pos, end - pos);
    std::size_t eq = pair.find('=');
    if (eq != std::string_view::npos && http::trim(pair.substr(0, eq)) == name) return http::trim(pair.substr(eq + 1));
    pos = end + 1;
  }
  return {};
}

}  // namespace norvane
