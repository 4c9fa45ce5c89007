// An exclusive lock on a file, held by this process until the object goes: another process (or
// another lock object of this one) asking for the same file is refused at once, never kept
// waiting. The system drops the lock when the process ends, however it ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "host/common/result.h"

namespace norvane::platform {

struct FileLockError {
  bool held_elsewhere = false;  // the file exists and another holder has it locked
  std::string system_message;   // otherwise: why the file could not be opened or locked
};

class FileLock {
 public:
  // Creates the file when missing (readable and writable by its owner only) and locks it.
  static Result<FileLock, FileLockError> acquire(const std::filesystem::path& path);

  FileLock(FileLock&& other) noexcept : handle_(other.handle_) { other.handle_ = kNone; }
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

 private:
  static constexpr std::intptr_t kNone = -1;
  explicit FileLock(std::intptr_t handle) : handle_(handle) {}
  void release();
  std::intptr_t handle_ = kNone;  // a file descriptor, or a HANDLE on Windows
};

}  // namespace norvane::platform
