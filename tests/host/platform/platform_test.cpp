/*
 * Exercises the platform helpers against the real system: folder lookup from environment
 * variables, random hex, large-stack threads, UTF-8 paths, launching the default application
 * through a stub found on PATH, durable and append-only writes, child processes and UDP route
 * lookup. ScopedEnv and FileSizeLimit change process-wide state (environment, resource limit,
 * SIGXFSZ handler) and put it back when they go out of scope; PATH and the umask are restored by
 * hand inside their tests. Each test that touches files works in a fresh temporary directory named
 * with random hex and removes it at the end.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <cstring>

#include "host/platform/net.h"
#include "host/platform/platform.h"

namespace fs = std::filesystem;
using norvane::platform::documents_dir;
using norvane::platform::local_app_data_dir;

namespace {

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Only the file names, in a set, so comparisons ignore order; used to prove that no temporary file
// is left beside the target.
std::set<std::string> entries_of(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// Sets exactly the listed variables (the others of the family unset) and restores them afterwards.
class ScopedEnv {
 public:
  // For each of the five variables, records the old value (nullopt when absent), then sets it or
  // unsets it. A name given with an empty value is set to empty, which is not the same as unset,
  // and the third documents case depends on that.
  explicit ScopedEnv(const std::map<std::string, std::string>& values) {
    for (const char* name : {"USERPROFILE", "LOCALAPPDATA", "XDG_DOCUMENTS_DIR", "XDG_DATA_HOME", "HOME"}) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
      auto it = values.find(name);
      if (it == values.end()) {
        unsetenv(name);
      } else {
        setenv(name, it->second.c_str(), 1);
      }
    }
  }
  // A variable that was absent before is unset again rather than left holding the test's value.
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace

// The cases expect USERPROFILE first (with Documents appended), then LOCALAPPDATA as is, then
// XDG_DOCUMENTS_DIR, then HOME with Documents appended. Empty values count as absent, and with
// nothing set the result is the working directory.
TEST(Platform, DocumentsFolderFollowsTheEnvironmentInOrder) {
  struct Case {
    std::map<std::string, std::string> env;
    fs::path expected;
  };
  const Case cases[] = {
      {{{"USERPROFILE", "/u"}, {"LOCALAPPDATA", "/l"}, {"HOME", "/h"}}, "/u/Documents"},
      {{{"LOCALAPPDATA", "/l"}, {"XDG_DOCUMENTS_DIR", "/x"}, {"HOME", "/h"}}, "/l"},
      {{{"USERPROFILE", ""}, {"LOCALAPPDATA", ""}, {"XDG_DOCUMENTS_DIR", "/x"}, {"HOME", "/h"}}, "/x"},
      {{{"HOME", "/h"}}, "/h/Documents"},
      {{}, fs::current_path()},
  };
  for (const auto& c : cases) {
    // Built inside the loop, so each case starts from the whole family unset plus its own values,
    // and is restored before the next case.
    ScopedEnv env(c.env);
    EXPECT_EQ(documents_dir(), c.expected);
  }
}

TEST(Platform, LocalAppDataFollowsTheEnvironmentInOrder) {
  struct Case {
    std::map<std::string, std::string> env;
    fs::path expected;
  };
  const Case cases[] = {
      {{{"LOCALAPPDATA", "/l"}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}}, "/l"},
      {{{"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}}, "/x"},
      {{{"HOME", "/h"}}, "/h/.local/share"},
  };
  for (const auto& c : cases) {
    ScopedEnv env(c.env);
    EXPECT_EQ(local_app_data_dir(), c.expected);
    // Whenever a variable names the folder, the optional form must agree with local_app_data_dir.
    EXPECT_EQ(norvane::platform::named_local_app_data_dir(), std::optional<fs::path>(c.expected));
  }
  // Nothing named: the working directory for the window's storage, but no folder for state files.
  ScopedEnv none({});
  EXPECT_EQ(local_app_data_dir(), fs::current_path());
  EXPECT_EQ(norvane::platform::named_local_app_data_dir(), std::nullopt);
}

// 32 random bytes give 64 hex characters.
TEST(Platform, RandomHexIsLowerCaseHexOfTheAskedLengthAndNeverRepeats) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::string hex = norvane::platform::secure_random_hex(32);
    ASSERT_EQ(hex.size(), 64u);
    EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos) << hex;
    seen.insert(hex);
  }
  // 50 entries in the set means no two of the 50 strings were equal.
  EXPECT_EQ(seen.size(), 50u);
}

TEST(Platform, ThreadWithLargeStackRunsAndReportsFailures) {
  // 6 MiB of locals would overflow a small default stack; the 8 MiB thread holds them.
  int result = 0;
  // volatile keeps the array from being optimised away, and writing the first and last bytes
  // touches both ends of the 6 MiB. result is captured by reference and read after the join: 1 + 2
  // = 3.
  auto ran = norvane::platform::run_on_thread_and_join(8 * 1024 * 1024, [&] {
    volatile char big[6 * 1024 * 1024];
    big[0] = 1;
    big[sizeof(big) - 1] = 2;
    result = big[0] + big[sizeof(big) - 1];
  });
  EXPECT_TRUE(ran.ok()) << ran.error();
  EXPECT_EQ(result, 3);
  // An exception thrown on the thread is expected to come back out of the call on the caller's
  // thread, not as an error result; the stack here is 1 << 20 = 1 MiB.
  EXPECT_THROW((void)norvane::platform::run_on_thread_and_join(1 << 20, [] { throw std::runtime_error("x"); }),
               std::runtime_error);
}

TEST(Platform, Utf8PathsRoundTrip) {
  const std::string name = "Relevé — août.pdf";
  EXPECT_EQ(norvane::platform::path_to_utf8(norvane::platform::path_from_utf8(name)), name);
}

TEST(Platform, LauncherPassesTheTargetAsOneArgumentWithoutAShell) {
  const fs::path dir = fs::temp_directory_path() / ("nrv-launch-" + norvane::platform::secure_random_hex(6));
  fs::create_directories(dir);
  const fs::path out = dir / "args.txt";
  {
    // The stub writes the argument count and the first argument to a .tmp file and then moves it
    // into place, so the polling loop below never reads a half-written file.
    std::ofstream script(dir / "xdg-open");
    script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"" << out.string() << ".tmp\" && mv \"" << out.string()
           << ".tmp\" \"" << out.string() << "\"\n";
  }
  // Without the execute bit the PATH lookup would skip the stub.
  fs::permissions(dir / "xdg-open", fs::perms::owner_all);
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  // The temporary directory comes first, so the stub is found before any installed xdg-open.
  setenv("PATH", (dir.string() + ":/usr/bin:/bin").c_str(), 1);

  // The target holds a blank, a semicolon, $(...), an ampersand and quotes; any shell parsing it
  // would change the count from 1 or run the touch.
  const std::string target = "https://wa.me/1?text=a b;$(touch pwned)&x='y'";
  EXPECT_TRUE(norvane::platform::open_with_default_app(target).ok());
  // The launcher may return before its child has written anything, so this waits up to 500 × 10 ms
  // = 5 s.
  for (int i = 0; i < 500 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(out);
  std::string count, arg;
  std::getline(in, count);
  std::getline(in, arg);
  EXPECT_EQ(count, "1");
  EXPECT_EQ(arg, target);
  // The touch inside the target would have created this file in the working directory.
  EXPECT_FALSE(fs::exists("pwned"));

  // No launcher at all: the failure comes back as text.
  setenv("PATH", (dir / "vide").c_str(), 1);
  auto failure = norvane::platform::open_with_default_app("https://wa.me/1");
  // PATH is restored before the assertions so later tests see the original search path.
  setenv("PATH", old_path.c_str(), 1);
  EXPECT_FALSE(failure.ok());
  EXPECT_FALSE(failure.error().empty());
  fs::remove_all(dir);
}

TEST(Platform, DurableWriteIsPrivateFromCreationAndNeverReusesALeftover) {
  const fs::path dir = fs::temp_directory_path() / ("nrv-durable-" + norvane::platform::secure_random_hex(6));
  fs::create_directories(dir);
  const fs::path target = dir / "wifi_state.json";
  // A leftover of an interrupted write, readable by everyone, and a process umask that lets
  // everything through: neither may reach the new file.
  std::ofstream(dir / "wifi_state.json.tmp") << "ancien";
  // perms::all (0777) on the leftover, so a writer that reused that file would inherit its mode.
  fs::permissions(dir / "wifi_state.json.tmp", fs::perms::all);
  // With umask 0 a file created with a default mode would be world-readable; the check below
  // expects exactly 0600 anyway.
  const mode_t old_mask = ::umask(0);
  auto written = norvane::platform::write_file_durably(target, R"({"revision":7})");
  ::umask(old_mask);
  ASSERT_TRUE(written.ok()) << written.error();
  EXPECT_EQ(read_text(target), R"({"revision":7})");
  EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  // The leftover still holds its old text, so the writer used a temporary of its own and did not
  // write through this one.
  EXPECT_EQ(read_text(dir / "wifi_state.json.tmp"), "ancien");  // not written through
  EXPECT_EQ(entries_of(dir), (std::set<std::string>{"wifi_state.json", "wifi_state.json.tmp"}));
  fs::remove_all(dir);
}

namespace {

// The kernel refuses to grow any file of this process past `bytes` (EFBIG), part-way through a
// write, as a full disk does; the signal it also sends is ignored meanwhile.
class FileSizeLimit {
 public:
  // Lowers only the soft limit and keeps the hard one. SIGXFSZ is ignored before the limit is
  // applied, so going over the limit makes the write fail with EFBIG instead of ending the
  // process. applied_ stays false if setrlimit fails.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit tight = old_;
    tight.rlim_cur = bytes;
    previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    applied_ = setrlimit(RLIMIT_FSIZE, &tight) == 0;
  }
  // Restores the saved limit, then the previous SIGXFSZ handler.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, previous_handler_);
  }
  bool applied() const { return applied_; }

 private:
  rlimit old_{};
  void (*previous_handler_)(int) = SIG_DFL;
  bool applied_ = false;
};

}  // namespace

// The first write is 14 bytes, well under the 4096-byte limit set later, so the old file exists
// before each refused write.
TEST(Platform, ADurableWriteTheDiskRefusesLeavesTheOldFileAndNoTemporary) {
  const fs::path dir = fs::temp_directory_path() / ("nrv-durable-" + norvane::platform::secure_random_hex(6));
  fs::create_directories(dir);
  const fs::path target = dir / "wifi_state.json";
  ASSERT_TRUE(norvane::platform::write_file_durably(target, R"({"revision":7})").ok());
  struct Case {
    const char* name;
    std::size_t size;
  };
  // Past the limit by a little and by a lot: the write stops in its last piece or its first.
  const Case cases[] = {{"just past", 4097}, {"far past", 1 << 20}};
  for (const auto& c : cases) {
    {
      FileSizeLimit limit(4096);
      ASSERT_TRUE(limit.applied());
      auto refused = norvane::platform::write_file_durably(target, std::string(c.size, 'n'));
      ASSERT_FALSE(refused.ok()) << c.name;
      EXPECT_EQ(refused.error(), std::strerror(EFBIG)) << c.name;
    }
    EXPECT_EQ(read_text(target), R"({"revision":7})") << c.name;
    // Only the target remains, so the refused write removed its temporary.
    EXPECT_EQ(entries_of(dir), std::set<std::string>{"wifi_state.json"}) << c.name;
  }
  fs::remove_all(dir);
}

// Two writers of one file at once (two pages saving the same document) each get their own
// temporary: every write succeeds and the file is always one of them whole, never a mix.
TEST(Platform, ConcurrentDurableWritesOfOneFileNeverMix) {
  const fs::path dir = fs::temp_directory_path() / ("nrv-durable-" + norvane::platform::secure_random_hex(6));
  fs::create_directories(dir);
  const fs::path target = dir / "rapport.pdf";
  const std::string contents[] = {std::string(64 * 1024, 'a'), std::string(48 * 1024, 'b')};
  std::atomic<int> failures{0};
  std::atomic<int> mixed{0};
  // Each writer writes 60 times and reads the file back after each write. The two contents differ
  // in letter and size (64 KiB and 48 KiB), so a partial or interleaved result matches neither.
  auto writer = [&](const std::string& mine) {
    for (int i = 0; i < 60; ++i) {
      if (!norvane::platform::write_file_durably(target, mine).ok()) failures++;
      const std::string now = read_text(target);
      if (now != contents[0] && now != contents[1]) mixed++;
    }
  };
  // std::cref makes the lambda's reference bind to the array element itself; without it
  // std::thread would pass a copy.
  std::thread first(writer, std::cref(contents[0]));
  std::thread second(writer, std::cref(contents[1]));
  first.join();
  second.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(mixed.load(), 0);
  // After both writers finish, every temporary is gone.
  EXPECT_EQ(entries_of(dir), std::set<std::string>{"rapport.pdf"});
  fs::remove_all(dir);
}

TEST(Platform, AppendOnlyFileAppendsAndEmpties) {
  const fs::path dir = fs::temp_directory_path() / ("nrv-append-" + norvane::platform::secure_random_hex(6));
  fs::create_directories(dir);
  const fs::path path = dir / "wifi_state.journal";
  std::string content;
  {
    norvane::platform::AppendOnlyFile file;
    // Before open, appending returns an error message and does not write.
    EXPECT_EQ(file.append_and_sync("x").error(), "fichier fermé");  // not open yet
    ASSERT_TRUE(file.open(path).ok());
    EXPECT_TRUE(file.append_and_sync("un\n").ok());
    EXPECT_TRUE(file.append_and_sync("deux\n").ok());
    // "un\n" is 3 bytes and "deux\n" is 5, so 8.
    EXPECT_EQ(fs::file_size(path), 8u);
    // After truncate the next append starts from an empty file, so the file ends as the last line
    // alone once the object closes at the end of the scope.
    EXPECT_TRUE(file.truncate().ok());
    EXPECT_TRUE(file.append_and_sync("trois\n").ok());
  }
  std::ifstream in(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "trois\n");
  // Every group and other permission bit must be clear.
  EXPECT_EQ(fs::status(path).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
  fs::remove_all(dir);
}

TEST(Platform, StartedProcessGetsItsArgumentsAsIsAndCanBeWaitedOn) {
  const fs::path dir = fs::temp_directory_path() / ("nrv-child-" + norvane::platform::secure_random_hex(6));
  fs::create_directories(dir);
  const fs::path out = dir / "args.txt";
  const std::string odd = "a b \"c\" $(x) %CD%";
  // With sh -c, the first argument after the script becomes $0 (the output path) and the next
  // becomes $1, so $# is 1 only if the odd string arrived unsplit as one argument.
  auto child = norvane::platform::start_process("/bin/sh", {"-c", "printf '%s\\n' \"$#\" \"$1\" > \"$0\"", out.string(), odd});
  ASSERT_TRUE(child.ok()) << child.error();
  EXPECT_TRUE(child->wait(10000));
  std::ifstream in(out);
  std::string count, arg;
  std::getline(in, count);
  std::getline(in, arg);
  EXPECT_EQ(count, "1");
  EXPECT_EQ(arg, odd);

  // wait(50) returns false while the 5-second sleep is still running.
  auto sleeper = norvane::platform::start_process("/bin/sleep", {"5"});
  ASSERT_TRUE(sleeper.ok());
  EXPECT_FALSE(sleeper->wait(50));  // still running: the wait gives up at its limit
  // A missing executable is reported as a failed start, not as a child that exits.
  EXPECT_FALSE(norvane::platform::start_process(dir / "absent", {}).ok());
  fs::remove_all(dir);
}

// The source address the system would use toward a target, found without sending anything.
TEST(Net, RouteSourceOfALoopbackTargetIsLoopback) {
  namespace net = norvane::platform::net;
  struct Case {
    const char* target;
    std::optional<std::string> source;
  } cases[] = {{"127.0.0.1", "127.0.0.1"}, {"127.0.0.9", "127.0.0.1"}, {"pas une adresse", std::nullopt}, {"::1", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(net::udp_route_source(c.target, 9), c.source) << c.target;
}
