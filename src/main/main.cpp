// ORVELA Norvane: the desktop host. Start-up, then the window (or browser mode with --serve).
#include <charconv>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "host/platform/platform.h"
#include "src/main/app_context.h"
#include "src/main/browser_mode.h"
#include "src/main/commands.h"
#include "src/main/commands_collab.h"
#include "src/main/window.h"

namespace {

constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

struct Options {
  bool serve = false;
  std::uint16_t port = 0;  // --port N; 0: this installation's own (norvane::installation_browser_port)
  bool help = false;
  std::string error;
};

Options parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--serve") {
      o.serve = true;
    } else if (arg == "--port" && i + 1 < argc) {
      const std::string value = argv[++i];
      unsigned port = 0;
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
      if (ec != std::errc() || end != value.data() + value.size() || port == 0 || port > 65535) {
        o.error = "port invalide : " + value;
      } else {
        o.port = static_cast<std::uint16_t>(port);
      }
    } else if (arg == "--help" || arg == "-h") {
      o.help = true;
    } else {
      o.error = "option inconnue : " + arg;
    }
  }
  return o;
}

// Tests and the start-up benchmark inject a script into the window's pages; never set in use.
std::string automation_script() {
  auto path = norvane::platform::env("NORVANE_TEST_SCRIPT");
  if (!path) return {};
  std::ifstream in(norvane::platform::path_from_utf8(*path), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Shown where the user sees it: a message box on Windows, standard error elsewhere.
int startup_failed(const std::string& why) {
  norvane::platform::show_startup_error("Erreur au démarrage de l'application ORVELA : " + why);
  return 1;
}

int run_window(const norvane::CommandTable& commands) {
  std::optional<norvane::AppContext> context;
  try {
    auto started = norvane::platform::run_on_thread_and_join(kContextThreadStack, [&] { context = norvane::build_app_context(); });
    if (!started) return startup_failed(started.error());
  } catch (const std::exception& e) {
    return startup_failed(e.what());
  }
  try {
    norvane::WindowOptions options;
    options.extra_script = automation_script();
    auto shell = norvane::create_window_shell(*context, commands, options);
    shell->run();
  } catch (const std::exception& e) {
    return startup_failed(e.what());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  norvane::platform::attach_parent_console();
  Options options = parse_options(argc, argv);
  if (options.help || !options.error.empty()) {
    if (!options.error.empty()) std::cerr << "norvane : " << options.error << "\n";
    std::cerr << "Utilisation : norvane [--serve [--port N]]\n"
                 "  sans option : ouvre la fenêtre de l'application\n"
                 "  --serve     : mode navigateur sur 127.0.0.1 (sans fenêtre), sur le port propre à cette "
                 "installation ou celui de --port N ; affiche l'adresse à ouvrir, avec son code de lancement\n";
    return options.help ? 0 : 2;
  }
  // Before anything uses it: the browser's data, and what the host keeps for it, belong to this port.
  if (options.serve && options.port == 0) {
    try {
      options.port = norvane::installation_browser_port();
    } catch (const std::exception& e) {
      return startup_failed(e.what());
    }
  }

  norvane::CommandTable commands;
  try {
    norvane::register_file_commands(commands);
    // The phones' changes belong to the database of this origin: the window's, or this port's.
    norvane::register_collab_commands(commands, options.serve ? norvane::collab::browser_port_origin(options.port)
                                                              : norvane::collab::window_origin());
  } catch (const std::exception& e) {
    return startup_failed(e.what());
  }

  if (options.serve) return norvane::run_browser_mode(commands, options.port);
  if (!norvane::platform::has_display()) {
    std::cerr << "ORVELA Norvane : aucun affichage graphique n'est disponible. "
                 "Lancez « norvane --serve » puis ouvrez l'adresse indiquée dans un navigateur.\n";
    return 2;
  }
  return run_window(commands);
}
