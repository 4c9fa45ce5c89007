#include "src/main/browser_launch.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "host/http/request_reader.h"
#include "host/platform/platform.h"

namespace norvane {
namespace {

constexpr std::size_t kSecretBytes = 32;

bool is_secret(const std::string& text) {
  return text.size() == 2 * kSecretBytes && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

std::string browser_cookie_name(std::uint16_t port) { return "orvela_hote_" + std::to_string(port); }

std::string load_or_create_browser_secret(const std::optional<std::filesystem::path>& app_data_root) {
  if (app_data_root && !app_data_root->empty()) {
    const std::filesystem::path path = *app_data_root / kBrowserSecretFile;
    std::string stored;
    {
      std::ifstream in(path, std::ios::binary);  // closed before the rename below (Windows refuses it otherwise)
      stored.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (is_secret(stored)) return stored;
    std::string fresh = platform::secure_random_hex(kSecretBytes);
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    // Unsaved, the secret still serves this run; the next one only asks for its new address again.
    (void)platform::write_file_durably(path, fresh);
    return fresh;
  }
  return platform::secure_random_hex(kSecretBytes);
}

std::string cookie_value(std::string_view header, std::string_view name) {
  std::size_t pos = 0;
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

std::string query_value(std::string_view query, std::string_view key) {
  std::size_t pos = 0;
  while (pos <= query.size()) {
    std::size_t end = query.find('&', pos);
    if (end == std::string_view::npos) end = query.size();
    std::string_view pair = query.substr(pos, end - pos);
    std::size_t eq = pair.find('=');
    if (pair.substr(0, eq) == key) return eq == std::string_view::npos ? std::string() : std::string(pair.substr(eq + 1));
    pos = end + 1;
  }
  return {};
}

}  // namespace norvane
