// Windows side of the platform layer.
#include "host/platform/platform.h"
#include "host/platform/command_line.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <bcrypt.h>
#include <objbase.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <process.h>
#include <stdexcept>

namespace norvane::platform {

namespace {

// The first call only measures the output; the second converts into a string of that size. Empty
// input returns early, since the measuring call would give zero for it.
std::wstring widen(const std::string& utf8) {
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string narrow(const std::wstring& wide) {
  if (wide.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// The system allocates the text, which LocalFree releases. When no message exists the fallback is
// "erreur " and the code, e.g. "erreur 1234".
std::string last_error_text(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD len = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = len ? std::wstring(buffer, len) : L"erreur " + std::to_wstring(code);
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
  return narrow(text);
}

// It dereferences env(name), so each caller first checks that the variable is set. Going through
// widen keeps non-ASCII folders intact.
std::filesystem::path env_path(const char* name) { return std::filesystem::path(widen(*env(name))); }

}  // namespace

std::optional<std::string> env(const char* name) {
  std::wstring wname = widen(name);
  // Asked with no buffer, the call returns the size including the terminating null. For a
  // 4-character value n is 5.
  DWORD n = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  if (n == 0) return std::nullopt;
  std::wstring value(n, L'\0');
  // With a buffer, the call returns the length without the null (4 in that example), so the resize
  // drops it.
  n = GetEnvironmentVariableW(wname.c_str(), value.data(), n);
  value.resize(n);
  if (value.empty()) return std::nullopt;
  return narrow(value);
}

// Only the two Windows variables are consulted; there is no XDG or HOME step here.
std::filesystem::path documents_dir() {
  if (env("USERPROFILE")) return env_path("USERPROFILE") / "Documents";
  if (env("LOCALAPPDATA")) return env_path("LOCALAPPDATA");
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  return ec ? std::filesystem::path(".") : cwd;
}

std::optional<std::filesystem::path> named_local_app_data_dir() {
  if (env("LOCALAPPDATA")) return env_path("LOCALAPPDATA");
  return std::nullopt;
}

Status open_with_default_app(const std::string& target) {
  // The shell opens the file or URL itself: no cmd in between, so nothing in the target (a "%CD%"
  // inside a URL, a "&" in a path) is ever read as a command or a variable.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const std::wstring wide = widen(target);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  // NOASYNC makes the call finish the launch before returning, which matters because COM is
  // released right after. NO_UI suppresses error dialogs; the error comes back as text.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = wide.c_str();
  info.nShow = SW_SHOWNORMAL;
  const bool started = ShellExecuteExW(&info) != FALSE;
  // The error code is read before CoUninitialize can overwrite it.
  const DWORD code = started ? 0 : GetLastError();
  if (SUCCEEDED(com)) CoUninitialize();
  if (!started) return Failure{last_error_text(code)};
  return {};
}

ChildProcess::~ChildProcess() {
  // Closing the handle releases only this process's reference; the program keeps running.
  if (handle_ != kNone) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    if (handle_ != kNone) CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = other.handle_;
    other.handle_ = kNone;
  }
  return *this;
}

bool ChildProcess::wait(int timeout_ms) {
  if (handle_ == kNone) return true;
  const DWORD limit = timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms);
  // It is false on a timeout or a failure. The handle stays open after success, and the ended
  // process stays signalled, so repeat calls return true at once.
  return WaitForSingleObject(reinterpret_cast<HANDLE>(handle_), limit) == WAIT_OBJECT_0;
}

Result<ChildProcess> start_process(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  // lpCommandLine must be writable memory, hence a non-const wstring passed through data().
  std::wstring line = widen(windows_command_line(path_to_utf8(program), arguments));
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  // The program path is given apart: nothing of the command line is searched or read as a path.
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT,
                      nullptr, nullptr, &si, &pi)) {
    return Failure{last_error_text(GetLastError())};
  }
  // The thread handle is not needed, so it is closed at once; only the process handle is kept.
  CloseHandle(pi.hThread);
  return ChildProcess(reinterpret_cast<std::intptr_t>(pi.hProcess));
}

namespace {

std::optional<std::filesystem::path> registered_edge(HKEY root) {
  static const wchar_t* kAppPath = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\msedge.exe";
  wchar_t buffer[MAX_PATH * 2] = {};
  DWORD size = sizeof(buffer);
  // The size is in bytes, hence sizeof(buffer). A value longer than the buffer fails and yields
  // nullopt, as a missing key does.
  if (RegGetValueW(root, kAppPath, nullptr, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS) return std::nullopt;
  std::wstring value(buffer);
  // Some installers store the path quoted.
  if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"') value = value.substr(1, value.size() - 2);
  std::filesystem::path path(value);
  std::error_code ec;
  // A registry entry may outlive the program, so the file must still exist.
  if (value.empty() || !std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  return path;
}

}  // namespace

std::optional<std::filesystem::path> find_edge() {
  // The per-user entry is tried before the machine-wide one, then the folders in the listed order.
  if (auto found = registered_edge(HKEY_CURRENT_USER)) return found;
  if (auto found = registered_edge(HKEY_LOCAL_MACHINE)) return found;
  for (const char* root : {"ProgramFiles(x86)", "ProgramFiles", "LOCALAPPDATA"}) {
    if (!env(root)) continue;
    const auto candidate = env_path(root) / "Microsoft" / "Edge" / "Application" / "msedge.exe";
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

void show_startup_error(const std::string& text) {
  const std::wstring message = widen(text);
  // The message box has no owner window and blocks until the user closes it.
  MessageBoxW(nullptr, message.c_str(), L"ORVELA Norvane", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

void attach_parent_console() {
  // Output already redirected (a file, a pipe): keep it.
  if (GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) != FILE_TYPE_UNKNOWN) return;
  // This fails when the parent has no console, and then stdout and stderr are left as they are.
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  (void)std::freopen("CONOUT$", "w", stdout);
  (void)std::freopen("CONOUT$", "w", stderr);
}

void secure_random_bytes(std::uint8_t* out, std::size_t len) {
  // A null algorithm handle with BCRYPT_USE_SYSTEM_PREFERRED_RNG uses the system generator.
  // Negative NTSTATUS values are errors.
  NTSTATUS status = BCryptGenRandom(nullptr, out, static_cast<ULONG>(len), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (status < 0) throw std::runtime_error("BCryptGenRandom a échoué");
}

// Windows is always taken to have a display.
bool has_display() { return true; }

namespace {

bool write_all(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    // WriteFile takes a DWORD count, so the data goes in chunks of at most 1 GiB: 3 GiB takes
    // three writes.
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace

Status write_file_durably(const std::filesystem::path& path, std::string_view bytes) {
  // A name of its own for each write: two saves of one file at once never share a temporary.
  std::filesystem::path temporary = path;
  try {
    temporary += "." + secure_random_hex(8) + ".tmp";
  } catch (const std::exception& e) {
    return Failure{e.what()};
  }
  // The folder under the user's local application data is private to the account already.
  HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Failure{last_error_text(GetLastError())};
  bool written = write_all(file, bytes) && FlushFileBuffers(file);
  DWORD code = written ? 0 : GetLastError();
  CloseHandle(file);
  // WRITE_THROUGH makes the call return only once the move is flushed, which plays the role of the
  // folder sync on Linux.
  if (written && !MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    written = false;
    code = GetLastError();
  }
  if (!written) {
    DeleteFileW(temporary.c_str());
    return Failure{last_error_text(code)};
  }
  return {};
}

AppendOnlyFile::~AppendOnlyFile() { close(); }

Status AppendOnlyFile::open(const std::filesystem::path& path) {
  close();
  // OPEN_ALWAYS opens an existing file without emptying it, or creates it. FILE_SHARE_READ lets
  // others read but not write or delete.
  HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Failure{last_error_text(GetLastError())};
  handle_ = reinterpret_cast<std::intptr_t>(file);
  return {};
}

Status AppendOnlyFile::append_and_sync(std::string_view bytes) {
  if (!is_open()) return Failure{"fichier fermé"};
  HANDLE file = reinterpret_cast<HANDLE>(handle_);
  LARGE_INTEGER end{};
  // The pointer is moved to the end before each append, so a truncate() or another writer does not
  // leave writes in the middle.
  if (!SetFilePointerEx(file, end, nullptr, FILE_END) || !write_all(file, bytes) || !FlushFileBuffers(file)) {
    return Failure{last_error_text(GetLastError())};
  }
  return {};
}

Status AppendOnlyFile::truncate() {
  if (!is_open()) return Failure{"fichier fermé"};
  HANDLE file = reinterpret_cast<HANDLE>(handle_);
  LARGE_INTEGER start{};
  // Moving the pointer to zero and ending the file there empties it; the next append moves back to
  // the new end.
  if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN) || !SetEndOfFile(file)) return Failure{last_error_text(GetLastError())};
  return {};
}

void AppendOnlyFile::close() {
  if (!is_open()) return;
  CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = kClosed;
}

namespace {

struct ThreadJob {
  const std::function<void()>* fn;
  std::exception_ptr error;
};

// The __stdcall signature is the one _beginthreadex requires. Exceptions are caught so they reach
// the joining caller instead of ending the process.
unsigned __stdcall run_job(void* arg) {
  auto* job = static_cast<ThreadJob*>(arg);
  try {
    (*job->fn)();
  } catch (...) {
    job->error = std::current_exception();
  }
  return 0;
}

// The event is manual-reset: once set it stays set, so each later wait returns at once.
HANDLE g_stop_event = nullptr;

BOOL WINAPI on_console_event(DWORD) {
  if (g_stop_event) SetEvent(g_stop_event);
  // Returning TRUE marks the event handled, so the default handler does not end the process before
  // the waiting thread can stop cleanly.
  return TRUE;
}

}  // namespace

Status run_on_thread_and_join(std::size_t stack_bytes, const std::function<void()>& fn) {
  ThreadJob job{&fn, nullptr};
  // With STACK_SIZE_PARAM_IS_A_RESERVATION, stack_bytes is reserved address space rather than
  // memory committed up front. A zero handle means the thread was not created.
  uintptr_t handle = _beginthreadex(nullptr, static_cast<unsigned>(stack_bytes), run_job, &job,
                                    STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (handle == 0) return Failure{last_error_text(GetLastError())};
  WaitForSingleObject(reinterpret_cast<HANDLE>(handle), INFINITE);
  CloseHandle(reinterpret_cast<HANDLE>(handle));
  if (job.error) std::rethrow_exception(job.error);
  return {};
}

void block_termination_signals() {
  // The event is created once, so repeated calls reuse it.
  if (!g_stop_event) g_stop_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

void wait_for_termination_signal() {
  // Without an earlier block_termination_signals() there is no event, and this returns at once.
  if (g_stop_event) WaitForSingleObject(g_stop_event, INFINITE);
}

}  // namespace norvane::platform
