// Host commands: a typed table from command name to handler. The window's bridge and browser
// mode's /__host/invoke both dispatch through it; nothing else calls handlers directly.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "host/common/result.h"

namespace norvane {

// Outcome of one command: a text result, no result (null on the page), or a French error text.
class [[nodiscard]] CommandResult {
 public:
  enum class Kind { Value, Error, UnknownCommand };

  static CommandResult text(std::string value) { return CommandResult(Kind::Value, std::move(value), true); }
  static CommandResult none() { return CommandResult(Kind::Value, {}, false); }
  static CommandResult error(std::string message) { return CommandResult(Kind::Error, std::move(message), false); }
  static CommandResult unknown(std::string message) { return CommandResult(Kind::UnknownCommand, std::move(message), false); }

  bool ok() const { return kind_ == Kind::Value; }
  Kind kind() const { return kind_; }
  // The result text; nullopt for a command that returns nothing. Only meaningful when ok().
  std::optional<std::string> value() const { return has_value_ ? std::optional<std::string>(text_) : std::nullopt; }
  // The French error text. Only meaningful when !ok().
  const std::string& error_text() const { return text_; }

 private:
  CommandResult(Kind kind, std::string text, bool has_value) : kind_(kind), text_(std::move(text)), has_value_(has_value) {}
  Kind kind_;
  std::string text_;
  bool has_value_;
};

// A handler receives the argument object exactly as the page sent it (an object, possibly
// empty) and reads its keys with the typed accessors below. It may throw: the table turns any
// exception into a French error text.
using CommandHandler = std::function<CommandResult(const nlohmann::json& args)>;

class CommandTable {
 public:
  // Registers a handler. A name registered twice is a programming error: throws std::logic_error.
  void add(std::string name, CommandHandler handler);

  bool contains(std::string_view name) const;

  // Runs the command. Unknown name → Kind::UnknownCommand ("Commande hôte inconnue : <name>").
  // Arguments that are not a JSON object are treated as an empty object. Safe to call from any
  // thread once start-up has finished registering (the table itself is then read-only).
  CommandResult invoke(std::string_view name, const nlohmann::json& args) const;

 private:
  std::map<std::string, CommandHandler, std::less<>> handlers_;
};

// Typed argument accessors: a missing key or a value of another type gives the default.
std::string arg_string(const nlohmann::json& args, const char* key, const std::string& fallback = "");
bool arg_bool(const nlohmann::json& args, const char* key, bool fallback = false);
// A number with a fractional part is truncated; one beyond long long's range saturates.
long long arg_int(const nlohmann::json& args, const char* key, long long fallback = 0);

// Opens a file or URL with its default application; the system's message on failure.
using ExternalOpener = std::function<Status(const std::string& target)>;

// The host's own commands (files and links), opening through the platform's launcher or `opener`.
void register_file_commands(CommandTable& table);
void register_file_commands(CommandTable& table, ExternalOpener opener);

}  // namespace norvane
