// The host's view of the operating system: one header, one implementation file per OS
// (platform_linux.cpp, platform_windows.cpp). Nothing outside host/platform includes an OS header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace norvane::platform {

// Environment variable, or nullopt when unset (an empty value counts as unset).
std::optional<std::string> env(const char* name);

// The user's Documents folder: USERPROFILE\Documents, else LOCALAPPDATA, else (Linux)
// $XDG_DOCUMENTS_DIR or $HOME/Documents, else the working directory.
std::filesystem::path documents_dir();

// Local application data: LOCALAPPDATA, else (Linux) $XDG_DATA_HOME or $HOME/.local/share.
std::filesystem::path local_app_data_dir();

// Opens a file or URL with its default application, without a shell. Returns an error text
// (French) on failure, nullopt on success.
std::optional<std::string> open_with_default_app(const std::string& target);

// Fills the buffer from the OS's secure random source (getrandom / BCryptGenRandom).
// Throws std::runtime_error when the source fails: callers must never fall back to weak bytes.
void secure_random_bytes(std::uint8_t* out, std::size_t len);

// Whether a graphical display is available for a window.
bool has_display();

}  // namespace norvane::platform
