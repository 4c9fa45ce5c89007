// Platform helpers that need no OS header of their own.
#include "host/platform/platform.h"

#include <fstream>
#include <iterator>

#include "host/common/text.h"

namespace norvane::platform {

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string path_to_utf8(const std::filesystem::path& path) {
  auto u8 = path.u8string();
  return std::string(u8.begin(), u8.end());
}

std::filesystem::path path_from_utf8(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// The working directory when the environment names no folder; "." when even that is unknown.
std::filesystem::path local_app_data_dir() {
  if (auto named = named_local_app_data_dir()) return *named;
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  return ec ? std::filesystem::path(".") : cwd;
}

std::string secure_random_hex(std::size_t bytes) {
  std::vector<std::uint8_t> raw(bytes);
  secure_random_bytes(raw.data(), raw.size());
  return text::hex_encode(raw.data(), raw.size());
}

}  // namespace norvane::platform
