// The host's view of the operating system: one header, one implementation file per OS
// (platform_linux.cpp, platform_windows.cpp). Nothing outside host/platform includes an OS header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace norvane::platform {

// Environment variable, or nullopt when unset (an empty value counts as unset).
std::optional<std::string> env(const char* name);

// The user's Documents folder: USERPROFILE\Documents, else LOCALAPPDATA, else (Linux)
// $XDG_DOCUMENTS_DIR or $HOME/Documents, else the working directory.
std::filesystem::path documents_dir();

// Local application data: LOCALAPPDATA, else (Linux) $XDG_DATA_HOME or $HOME/.local/share,
// else the working directory.
std::filesystem::path local_app_data_dir();
// The same folder when the environment names one; nullopt instead of the working directory.
std::optional<std::filesystem::path> named_local_app_data_dir();

// Opens a file or URL with its default application, without a shell, and without waiting for
// it. Returns an error text (French) on failure, nullopt on success.
std::optional<std::string> open_with_default_app(const std::string& target);

// Fills the buffer from the OS's secure random source (getrandom / BCryptGenRandom).
// Throws std::runtime_error when the source fails: callers must never fall back to weak bytes.
void secure_random_bytes(std::uint8_t* out, std::size_t len);

// Lower-case hexadecimal text of `bytes` secure random bytes (2 × bytes characters).
std::string secure_random_hex(std::size_t bytes);

// Whether a graphical display is available for a window.
bool has_display();

// Runs `fn` on a new thread with a stack of `stack_bytes` and waits for it to finish. Returns an
// error text when the thread cannot be created; an exception thrown by `fn` is rethrown here.
std::optional<std::string> run_on_thread_and_join(std::size_t stack_bytes, const std::function<void()>& fn);

// For processes that run until asked to stop (browser mode): call block_termination_signals()
// before starting any thread, then wait_for_termination_signal() returns on Ctrl+C or a
// termination request.
void block_termination_signals();
void wait_for_termination_signal();

// Text form of a path in UTF-8, and back, whatever the OS's native encoding.
std::string path_to_utf8(const std::filesystem::path& path);
std::filesystem::path path_from_utf8(std::string_view utf8);

}  // namespace norvane::platform
