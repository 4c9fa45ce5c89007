// Runs under Wine (scripts/test-wine): each argument list goes through the real Windows path —
// windows_command_line, CreateProcessW, then the C runtime's splitting in a child (this program
// again, in --echo mode) — and must come back unchanged. Prints one line per failure.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/platform/command_line.h"
#include "host/platform/platform.h"
#include "src/main/app_context.h"
#include "src/main/edge_launch.h"

namespace {

// Converts the wide argument to UTF-8 bytes through std::filesystem::path; the range copy gives a
// plain std::string whichever character type u8string returns.
std::string utf8(const wchar_t* wide) {
  auto u8 = std::filesystem::path(wide).u8string();
  return std::string(u8.begin(), u8.end());
}

// One argument per line, each line's bytes as they arrived (no argument holds a line break).
int echo(int argc, wchar_t** argv) {
  // argv[1] is --echo and argv[2] is the output file, so the echoed arguments start at index 3.
  std::ofstream out(std::filesystem::path(argv[2]), std::ios::binary);
  for (int i = 3; i < argc; ++i) out << utf8(argv[i]) << '\n';
  return out ? 0 : 1;
}

// getline drops each '\n', so an empty argument comes back as an empty line and the final newline
// adds no extra element.
std::vector<std::string> read_lines(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // argc >= 3 guarantees argv[2] exists before echo reads it.
  if (argc >= 3 && std::wstring(argv[1]) == L"--echo") return echo(argc, argv);

  norvane::AppSettings settings;
  const std::vector<std::vector<std::string>> cases = {
      {"simple", "", "avec espace", "\ttab"},
      {"C:\\Program Files\\Microsoft\\Edge\\Application\\msedge.exe", "C:\\dossier\\", "C:\\Mes Documents\\"},
      {"dit \"bonjour\"", "\"", "\\\"", "a\\\\\"b", "\\\\serveur\\partage\\", "fin\\\\"},
      {"%CD%B3", "100%", "^&|<>", "Ünïcødé 日本 ✓"},
      norvane::edge_app_arguments("http://127.0.0.1:47821/?lancement=0123abcd",
                                  "C:\\Users\\Zoé N'Diaye\\AppData\\Local\\ORVELA\\com.orvela.norvane\\edge", settings),
      norvane::edge_app_arguments("http://127.0.0.1:47821/?lancement=x",
                                  "C:\\Users\\a \"b\"\\AppData\\Local\\ORVELA\\com.orvela.norvane\\edge\\", settings),
  };
  const std::filesystem::path self(argv[0]);
  const auto file = std::filesystem::temp_directory_path() / "norvane-arguments.txt";
  int failures = 0;
  for (const auto& arguments : cases) {
    // Removed before each list, so a child that writes nothing leaves no file; read_lines then
    // returns nothing, which no non-empty list matches.
    std::filesystem::remove(file);
    // The child receives --echo and the output path, followed by the list under test.
    std::vector<std::string> sent{"--echo", norvane::platform::path_to_utf8(file)};
    sent.insert(sent.end(), arguments.begin(), arguments.end());
    auto child = norvane::platform::start_process(self, sent);
    if (!child) {
      std::printf("ÉCHEC lancement : %s\n", child.error().c_str());
      ++failures;
      continue;
    }
    if (!child->wait(20000)) {
      std::printf("ÉCHEC : le processus enfant ne s'est pas terminé\n");
      ++failures;
      continue;
    }
    const auto received = read_lines(file);
    // The whole list must come back element for element. On a mismatch, this prints the command
    // line that windows_command_line builds for the list, then each line actually received.
    if (received != arguments) {
      ++failures;
      std::printf("ÉCHEC ligne de commande %s\n",
                  norvane::platform::windows_command_line(norvane::platform::path_to_utf8(self), arguments).c_str());
      for (const auto& r : received) std::printf("  reçu [%s]\n", r.c_str());
    }
  }
  std::filesystem::remove(file);
  std::printf("arguments Windows : %zu listes, %d échec(s)\n", cases.size(), failures);
  // The exit status is 0 only when every list came back unchanged.
  return failures == 0 ? 0 : 1;
}
