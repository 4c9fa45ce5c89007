/*
 * Checks the command table that routes named commands to handlers, the typed readers of command
 * arguments, the JSON reply sent back over the bridge and the content security policy of the
 * window. Each test builds its own CommandTable, so no registration is shared between tests.
 */
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "src/main/commands.h"
#include "src/main/bridge.h"
#include "src/main/window.h"

using norvane::CommandResult;
using norvane::CommandTable;
using nlohmann::json;

// A missing "v" key falls back to the "?" default given to arg_string. An unknown name gives a
// result of kind UnknownCommand, not an exception, and its French text ends with the requested
// name.
TEST(CommandTable, DispatchesByNameAndRefusesUnknownCommands) {
  CommandTable table;
  table.add("echo", [](const json& args) { return CommandResult::text(norvane::arg_string(args, "v", "?")); });
  auto echoed = table.invoke("echo", {{"v", "bonjour"}});
  ASSERT_TRUE(echoed.ok());
  EXPECT_EQ(echoed.value(), "bonjour");
  // Arguments that are not an object count as an empty one.
  EXPECT_EQ(table.invoke("echo", json::array({1, 2})).value(), "?");

  auto unknown = table.invoke("inexistante", json::object());
  EXPECT_EQ(unknown.kind(), CommandResult::Kind::UnknownCommand);
  EXPECT_EQ(unknown.error_text(), "Commande hôte inconnue : inexistante");
}

// A second add under a name already present throws std::logic_error instead of replacing the
// handler.
TEST(CommandTable, RefusesDuplicateNames) {
  CommandTable table;
  table.add("a", [](const json&) { return CommandResult::none(); });
  EXPECT_THROW(table.add("a", [](const json&) { return CommandResult::none(); }), std::logic_error);
}

// Two kinds of throw both come back as an Error result: a std::runtime_error, and the nlohmann
// exception that at() raises for the missing "absent" key. For the first, the text is the French
// prefix followed by what().
TEST(CommandTable, TurnsAnythingAHandlerThrowsIntoAnErrorText) {
  CommandTable table;
  table.add("boom", [](const json&) -> CommandResult { throw std::runtime_error("disque plein"); });
  table.add("json", [](const json& args) { return CommandResult::text(args.at("absent").get<std::string>()); });
  auto boom = table.invoke("boom", json::object());
  EXPECT_EQ(boom.kind(), CommandResult::Kind::Error);
  EXPECT_EQ(boom.error_text(), "Erreur interne de l'hôte : disque plein");
  EXPECT_EQ(table.invoke("json", json::object()).kind(), CommandResult::Kind::Error);
}

// Each reader returns its default when the key holds another type. The integer 47820 read as a
// string gives "def", and the string "x" read as a bool gives false. arg_int accepts a float and
// truncates it, so 3.9 gives 3.
TEST(CommandTable, TypedAccessorsApplyDefaultsOnMissingOrWrongTypes) {
  const json args = {{"s", "x"}, {"b", true}, {"i", 47820}, {"f", 3.9}, {"wrong", json::array()}};
  EXPECT_EQ(norvane::arg_string(args, "s"), "x");
  EXPECT_EQ(norvane::arg_string(args, "i", "def"), "def");
  EXPECT_TRUE(norvane::arg_bool(args, "b"));
  EXPECT_FALSE(norvane::arg_bool(args, "s"));
  EXPECT_EQ(norvane::arg_int(args, "i"), 47820);
  EXPECT_EQ(norvane::arg_int(args, "f"), 3);
  EXPECT_EQ(norvane::arg_int(args, "wrong", -1), -1);
}

// 9223372036854775808.0 is 2^63, one past the largest long long, so it must clamp to max just as
// 1e300 does. -2.5 shows truncation toward zero, giving -2.
TEST(CommandTable, IntegerArgumentsOutOfRangeSaturateInsteadOfOverflowing) {
  // Converting such a double straight to long long is undefined (UBSan stops on it).
  const json args = {{"big", 1e300}, {"small", -1e300}, {"edge", 9223372036854775808.0}, {"neg", -2.5}};
  EXPECT_EQ(norvane::arg_int(args, "big"), std::numeric_limits<long long>::max());
  EXPECT_EQ(norvane::arg_int(args, "small"), std::numeric_limits<long long>::min());
  EXPECT_EQ(norvane::arg_int(args, "edge"), std::numeric_limits<long long>::max());
  EXPECT_EQ(norvane::arg_int(args, "neg"), -2);
}

// The backslash in the path must survive the round trip through JSON escaping unchanged.
TEST(Bridge, RepliesCarryTheResultOrTheFrenchError) {
  EXPECT_EQ(json::parse(norvane::bridge_reply_json(CommandResult::text("C:\\x"))), json({{"ok", true}, {"resultat", "C:\\x"}}));
  EXPECT_EQ(json::parse(norvane::bridge_reply_json(CommandResult::none())), json({{"ok", true}, {"resultat", nullptr}}));
  EXPECT_EQ(json::parse(norvane::bridge_reply_json(CommandResult::error("Caractère base64 invalide"))),
            json({{"ok", false}, {"erreur", "Caractère base64 invalide"}}));
}

// These are substring searches, so each directive must appear with exactly this spelling, order
// and separators.
TEST(Bridge, PolicyKeepsConnectionsOnTheAppOriginAndLoopback) {
  const std::string csp = norvane::window_content_security_policy();
  EXPECT_NE(csp.find("default-src 'self' 'unsafe-inline' data: blob:;"), std::string::npos);
  EXPECT_EQ(csp.find("unsafe-eval"), std::string::npos);
  EXPECT_NE(csp.find("; frame-ancestors 'none'"), std::string::npos);
  EXPECT_NE(csp.find("img-src 'self' data: blob:;"), std::string::npos);
  EXPECT_NE(csp.find("font-src 'self' data:;"), std::string::npos);
  EXPECT_NE(csp.find("connect-src 'self' orvela://app http://127.0.0.1:* http://localhost:*"), std::string::npos);
}
