// The host's view of the operating system: one header, one implementation file per OS
// (platform_linux.cpp, platform_windows.cpp). Nothing outside host/platform includes an OS header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/result.h"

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
// it. The system's message on failure.
Status open_with_default_app(const std::string& target);

// A program started by the host; the handle is released on destruction (the program goes on).
class ChildProcess {
 public:
  ChildProcess() = default;
  explicit ChildProcess(std::intptr_t handle) : handle_(handle) {}
  ~ChildProcess();
  ChildProcess(ChildProcess&& other) noexcept : handle_(other.handle_) { other.handle_ = kNone; }
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Waits up to `timeout_ms` (negative: without limit). True once the program has ended.
  bool wait(int timeout_ms);

 private:
  static constexpr std::intptr_t kNone = -1;
  std::intptr_t handle_ = kNone;  // a process id, or a HANDLE on Windows
};

// Starts `program` with exactly `arguments` (no shell; on Windows through a command line built by
// windows_command_line, without a console window). The system's message on failure.
Result<ChildProcess> start_process(const std::filesystem::path& program, const std::vector<std::string>& arguments);

// Microsoft Edge, when installed: the registry's App Paths entry, then the usual install folders.
// Always nullopt off Windows.
std::optional<std::filesystem::path> find_edge();

// Start-up errors where the user sees them: a message box on Windows, where the program has no
// console; standard error elsewhere.
void show_startup_error(const std::string& text);

// On Windows, a program without a console started from one prints nowhere: this attaches it to
// its parent's console, when there is one and its output is not redirected already. Nothing
// elsewhere.
void attach_parent_console();

// Fills the buffer from the OS's secure random source (getrandom / BCryptGenRandom).
// Throws std::runtime_error when the source fails: callers must never fall back to weak bytes.
void secure_random_bytes(std::uint8_t* out, std::size_t len);

// Lower-case hexadecimal text of `bytes` secure random bytes (2 × bytes characters).
std::string secure_random_hex(std::size_t bytes);

// Whether a graphical display is available for a window.
bool has_display();

// Runs `fn` on a new thread with a stack of `stack_bytes` and waits for it to finish. Fails when
// the thread cannot be created; an exception thrown by `fn` is rethrown here.
Status run_on_thread_and_join(std::size_t stack_bytes, const std::function<void()>& fn);

// For processes that run until asked to stop (browser mode): call block_termination_signals()
// before starting any thread, then wait_for_termination_signal() returns on Ctrl+C or a
// termination request.
void block_termination_signals();
void wait_for_termination_signal();

// The whole content of a regular file, or nullopt when it is missing, not a regular file or
// cannot be read.
std::optional<std::string> read_whole_file(const std::filesystem::path& path);

// Replaces `path` with `bytes` so that a crash leaves either the old file or the new one: a
// temporary file beside it (a new name each time), readable and writable by its owner only from
// its creation, written, flushed to the disk, then renamed over `path`. The system's message on
// failure (a full disk, a write refused): the old file is then untouched and the temporary gone.
Status write_file_durably(const std::filesystem::path& path, std::string_view bytes);

// A file only ever appended to, each append on the disk before append_and_sync() returns.
// Created readable and writable by its owner only. Not thread-safe: callers serialise.
class AppendOnlyFile {
 public:
  AppendOnlyFile() = default;
  ~AppendOnlyFile();
  AppendOnlyFile(const AppendOnlyFile&) = delete;
  AppendOnlyFile& operator=(const AppendOnlyFile&) = delete;

  // Each fails with the system's message ("fichier fermé" when not open).
  Status open(const std::filesystem::path& path);
  bool is_open() const { return handle_ != kClosed; }
  Status append_and_sync(std::string_view bytes);
  // Empties the file. Not flushed: callers only truncate what another durable file already holds.
  Status truncate();
  void close();

 private:
  static constexpr std::intptr_t kClosed = -1;
  std::intptr_t handle_ = kClosed;  // a file descriptor, or a HANDLE on Windows
};

// Text form of a path in UTF-8, and back, whatever the OS's native encoding.
std::string path_to_utf8(const std::filesystem::path& path);
std::filesystem::path path_from_utf8(std::string_view utf8);

}  // namespace norvane::platform
