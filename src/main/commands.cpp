#include "src/main/commands.h"

#include <limits>
#include <stdexcept>

namespace norvane {

void CommandTable::add(std::string name, CommandHandler handler) {
  if (!handler) throw std::logic_error("commande sans gestionnaire : " + name);
  auto [it, inserted] = handlers_.emplace(name, std::move(handler));
  if (!inserted) throw std::logic_error("commande hôte déclarée deux fois : " + name);
}

bool CommandTable::contains(std::string_view name) const { return handlers_.find(name) != handlers_.end(); }

CommandResult CommandTable::invoke(std::string_view name, const nlohmann::json& args) const {
  auto it = handlers_.find(name);
  if (it == handlers_.end()) return CommandResult::unknown("Commande hôte inconnue : " + std::string(name));
  static const nlohmann::json empty = nlohmann::json::object();
  // The one boundary where anything a handler throws becomes an error text for the page.
  try {
    return it->second(args.is_object() ? args : empty);
  } catch (const std::exception& e) {
    return CommandResult::error(std::string("Erreur interne de l'hôte : ") + e.what());
  } catch (...) {
    return CommandResult::error("Erreur interne de l'hôte.");
  }
}

std::string arg_string(const nlohmann::json& args, const char* key, const std::string& fallback) {
  auto it = args.find(key);
  return it != args.end() && it->is_string() ? it->get<std::string>() : fallback;
}

bool arg_bool(const nlohmann::json& args, const char* key, bool fallback) {
  auto it = args.find(key);
  return it != args.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

long long arg_int(const nlohmann::json& args, const char* key, long long fallback) {
  auto it = args.find(key);
  if (it == args.end()) return fallback;
  if (it->is_number_integer()) return it->get<long long>();
  if (it->is_number_float()) {
    // Converting a double outside long long's range is undefined: saturate first, so that a
    // port of 1e300 stays a huge number the caller refuses. 2^63 is exact as a double.
    const double v = it->get<double>();
    constexpr double kLimit = 9223372036854775808.0;
    if (v >= kLimit) return std::numeric_limits<long long>::max();
    if (v < -kLimit) return std::numeric_limits<long long>::min();
    return static_cast<long long>(v);
  }
  return fallback;
}

}  // namespace norvane
