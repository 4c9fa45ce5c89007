// Linux side of the platform layer.
#include "host/platform/platform.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <exception>
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/random.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace norvane::platform {

// An empty value is turned into nullopt, so callers can test only for presence: FOO="" and FOO
// unset behave alike.
std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return std::nullopt;
  return std::string(v);
}

// The order follows the header, so USERPROFILE and LOCALAPPDATA win over the XDG and HOME choices
// even here. With only HOME=/home/a set, the result is /home/a/Documents.
std::filesystem::path documents_dir() {
  if (auto profile = env("USERPROFILE")) return std::filesystem::path(*profile) / "Documents";
  if (auto local = env("LOCALAPPDATA")) return std::filesystem::path(*local);
  if (auto xdg = env("XDG_DOCUMENTS_DIR")) return std::filesystem::path(*xdg);
  if (auto home = env("HOME")) return std::filesystem::path(*home) / "Documents";
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  return ec ? std::filesystem::path(".") : cwd;
}

std::optional<std::filesystem::path> named_local_app_data_dir() {
  if (auto local = env("LOCALAPPDATA")) return std::filesystem::path(*local);
  if (auto xdg = env("XDG_DATA_HOME")) return std::filesystem::path(*xdg);
  if (auto home = env("HOME")) return std::filesystem::path(*home) / ".local" / "share";
  return std::nullopt;
}

namespace {

// The process id arrives packed into the pointer argument, so nothing has to outlive the caller.
// The loop retries only when a signal interrupts waitpid; any other error ends the thread.
void* reap_child(void* arg) {
  auto pid = static_cast<pid_t>(reinterpret_cast<intptr_t>(arg));
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return nullptr;
}

// A child nobody waits for any more is reaped by a thread created detached (detaching after the
// fact races with the thread's exit in glibc), so no zombie stays. Without a reaper the child
// stays a zombie until we exit: harmless, the launch happened.
void reap_in_background(pid_t pid) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  (void)pthread_create(&thread, &attr, reap_child, reinterpret_cast<void*>(static_cast<intptr_t>(pid)));
  // The thread has already copied the attributes at creation, so destroying them here does not
  // affect it.
  pthread_attr_destroy(&attr);
}

}  // namespace

Status open_with_default_app(const std::string& target) {
  // xdg-open is started directly (no shell), so the target is one argument whatever it holds.
  std::string program = "xdg-open";
  // argv needs non-const char*, hence program.data() and the cast. Neither string is written
  // through.
  char* argv[] = {program.data(), const_cast<char*>(target.c_str()), nullptr};
  pid_t pid = 0;
  // posix_spawnp searches PATH for xdg-open. It returns an error number instead of setting errno,
  // hence strerror(rc). Success means only that xdg-open started, not that it opened anything.
  int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  if (rc != 0) return Failure{std::strerror(rc)};
  // The caller does not wait: the child is reaped in the background, so no zombie is left behind.
  reap_in_background(pid);
  return {};
}

ChildProcess::~ChildProcess() {
  // The child keeps running; handing its pid to a reaper collects its exit status whenever it
  // ends.
  if (handle_ != kNone) reap_in_background(static_cast<pid_t>(handle_));
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // The child already held is released first, exactly as the destructor would, before taking
    // over the other one.
    if (handle_ != kNone) reap_in_background(static_cast<pid_t>(handle_));
    handle_ = other.handle_;
    other.handle_ = kNone;
  }
  return *this;
}

bool ChildProcess::wait(int timeout_ms) {
  // For a negative timeout the deadline is in the past but never consulted, because the check
  // below is skipped.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (handle_ != kNone) {
    int status = 0;
    // WNOHANG polls without blocking. The loop sleeps 10 ms between polls, so a 50 ms timeout
    // gives about five checks before false is returned.
    const pid_t done = waitpid(static_cast<pid_t>(handle_), &status, WNOHANG);
    // Any error other than EINTR is taken as the child being gone. Clearing handle_ means later
    // calls return true at once and the destructor starts no reaper.
    if (done == static_cast<pid_t>(handle_) || (done < 0 && errno != EINTR)) {
      handle_ = kNone;
      break;
    }
    if (timeout_ms >= 0 && std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

Result<ChildProcess> start_process(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  // The strings in owned keep the storage argv points into alive until posix_spawn returns. The
  // program path becomes argv[0].
  std::vector<std::string> owned{program.string()};
  owned.insert(owned.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn does not search PATH, so program must be a usable path. The child inherits this
  // process's environment.
  const int rc = posix_spawn(&pid, owned[0].c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) return Failure{std::strerror(rc)};
  return ChildProcess(static_cast<std::intptr_t>(pid));
}

std::optional<std::filesystem::path> find_edge() { return std::nullopt; }

void show_startup_error(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

void attach_parent_console() {}

void secure_random_bytes(std::uint8_t* out, std::size_t len) {
  std::size_t done = 0;
  // getrandom can return fewer bytes than asked, so it loops until len bytes are filled. With
  // flags 0 it blocks until the kernel's pool is ready.
  while (done < len) {
    ssize_t n = getrandom(out + done, len - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("getrandom: ") + std::strerror(errno));
    }
    done += static_cast<std::size_t>(n);
  }
}

namespace {

// It lives on the caller's stack; this holds for the thread's whole run because
// run_on_thread_and_join joins before returning.
struct ThreadJob {
  const std::function<void()>* fn;
  std::exception_ptr error;
};

void* run_job(void* arg) {
  auto* job = static_cast<ThreadJob*>(arg);
  // Everything is caught, because an exception leaving a thread's start routine would end the
  // process instead of reaching the joining caller.
  try {
    (*job->fn)();
  } catch (...) {
    job->error = std::current_exception();
  }
  return nullptr;
}

sigset_t termination_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

Status run_on_thread_and_join(std::size_t stack_bytes, const std::function<void()>& fn) {
  ThreadJob job{&fn, nullptr};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // This fails for a size below the system minimum. No thread is then created and the error text
  // is returned.
  int rc = pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread;
  if (rc == 0) rc = pthread_create(&thread, &attr, run_job, &job);
  // The attributes are released on both the success and the failure path before rc is checked.
  pthread_attr_destroy(&attr);
  if (rc != 0) return Failure{std::strerror(rc)};
  pthread_join(thread, nullptr);
  if (job.error) std::rethrow_exception(job.error);
  return {};
}

void block_termination_signals() {
  sigset_t set = termination_signals();
  // Threads created afterwards inherit this mask, so these signals stay pending for sigwait
  // instead of interrupting an arbitrary thread.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void wait_for_termination_signal() {
  sigset_t set = termination_signals();
  int sig = 0;
  // sigwait consumes one pending signal; the loop only retries when it reports an error, and which
  // signal arrived is not used.
  while (sigwait(&set, &sig) != 0) {
  }
}

namespace {

// It must be called right after the failing call, before anything else can change errno.
std::string errno_text() { return std::strerror(errno); }

// Writes everything, retrying short writes and interruptions.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

Status write_file_durably(const std::filesystem::path& path, std::string_view bytes) {
  // A name of its own for each write: two saves of one file at once (two pages of browser mode)
  // never write into, or rename, each other's temporary. Created here, never reused: a leftover
  // of an interrupted write, with whatever permissions, is not touched.
  std::filesystem::path temporary = path;
  try {
    // Eight random bytes give 16 hex characters: notes.json becomes notes.json.<16 hex>.tmp in the
    // same folder, which keeps the rename within one file system.
    temporary += "." + secure_random_hex(8) + ".tmp";
  } catch (const std::exception& e) {
    return Failure{e.what()};
  }
  // O_EXCL refuses an existing name, and mode 0600 applies from creation, so the content is never
  // readable by others.
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return Failure{errno_text()};
  bool written = write_all(fd, bytes) && ::fsync(fd) == 0;
  // errno is captured before close can overwrite it.
  std::string why = written ? std::string() : errno_text();
  // A close failure is reported only when everything before succeeded, so the first error is the
  // one returned.
  if (::close(fd) != 0 && written) {
    written = false;
    why = errno_text();
  }
  // rename replaces path in one step: readers see the old file or the new one, never a partial
  // write.
  if (written && ::rename(temporary.c_str(), path.c_str()) != 0) {
    written = false;
    why = errno_text();
  }
  if (!written) {
    ::unlink(temporary.c_str());
    return Failure{why};
  }
  // The rename itself is on the disk only once the folder is.
  int dir = ::open(path.parent_path().empty() ? "." : path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A failed folder sync is not reported: the content has already been replaced.
  if (dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  return {};
}

AppendOnlyFile::~AppendOnlyFile() { close(); }

Status AppendOnlyFile::open(const std::filesystem::path& path) {
  // Reopening first releases any descriptor already held.
  close();
  // O_APPEND makes every write land at the current end, even after truncate() moves the end back
  // to zero.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return Failure{errno_text()};
  handle_ = fd;
  return {};
}

Status AppendOnlyFile::append_and_sync(std::string_view bytes) {
  if (!is_open()) return Failure{"fichier fermé"};
  int fd = static_cast<int>(handle_);
  // fdatasync flushes the data and the size needed to read it back, not timestamps.
  if (!write_all(fd, bytes) || ::fdatasync(fd) != 0) return Failure{errno_text()};
  return {};
}

Status AppendOnlyFile::truncate() {
  if (!is_open()) return Failure{"fichier fermé"};
  if (::ftruncate(static_cast<int>(handle_), 0) != 0) return Failure{errno_text()};
  return {};
}

void AppendOnlyFile::close() {
  if (!is_open()) return;
  ::close(static_cast<int>(handle_));
  handle_ = kClosed;
}

// True when either an X11 or a Wayland display is named with a non-empty value.
bool has_display() { return env("DISPLAY").has_value() || env("WAYLAND_DISPLAY").has_value(); }

}  // namespace norvane::platform
