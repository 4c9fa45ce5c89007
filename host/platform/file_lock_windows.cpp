/*
 * Holds an exclusive lock on a file through Win32. acquire opens or creates the file, then locks
 * its whole range without waiting. The handle stays in FileLock until release closes it.
 * error_text turns a system error code into UTF-8 text for FileLockError.
 */
#include "host/platform/file_lock.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace norvane::platform {
namespace {

std::string error_text(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD len = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // When the system has no message for the code, its number is used instead.
  std::wstring wide = len && buffer ? std::wstring(buffer, len) : L"erreur " + std::to_wstring(code);
  if (buffer) LocalFree(buffer);
  while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ')) wide.pop_back();
  // The first call only measures the UTF-8 size; the second fills the string.
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

Result<FileLock, FileLockError> FileLock::acquire(const std::filesystem::path& path) {
  // Sharing read and write lets the open succeed while another holder has the file, so contention
  // surfaces as the lock failure below. OPEN_ALWAYS creates the file when missing.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FileLockError{false, error_text(GetLastError())};
  OVERLAPPED whole{};
  // The zeroed OVERLAPPED starts the range at offset 0, and MAXDWORD:MAXDWORD bytes covers the
  // whole file. FAIL_IMMEDIATELY returns an error at once instead of waiting.
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole)) {
    const DWORD error = GetLastError();
    CloseHandle(file);
    // ERROR_LOCK_VIOLATION is the code for a lock held elsewhere; any other error keeps
    // held_elsewhere false.
    return FileLockError{error == ERROR_LOCK_VIOLATION, error_text(error)};
  }
  return FileLock(reinterpret_cast<std::intptr_t>(file));
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    release();
    handle_ = other.handle_;
    other.handle_ = kNone;
  }
  return *this;
}

FileLock::~FileLock() { release(); }

void FileLock::release() {
  if (handle_ == kNone) return;
  CloseHandle(reinterpret_cast<HANDLE>(handle_));  // closing the handle drops the lock
  handle_ = kNone;
}

}  // namespace norvane::platform
