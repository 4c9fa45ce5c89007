/*
 * Exercises the bridge's three layers in the order a call passes through them. parse_bridge_call
 * turns JSON text into a command name and arguments, or into the single invalid-call error.
 * run_bridge_call looks the command up in a CommandTable and turns a parse failure into an Error
 * result. BridgeQueue runs posted calls one after another on its own thread and hands each reply,
 * as JSON text, to the poster's callback. Malformed JSON, wrong shapes and over-deep nesting all
 * end as the same message.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "src/main/bridge.h"

using nlohmann::json;
using norvane::CommandResult;
using norvane::CommandTable;

namespace {

// Builds an echo call whose args.n holds depth nested empty arrays; for example, depth 2 gives
// "n":[[]]. The cases use it to put the total nesting just under the parser's depth cap and past
// it.
std::string nested(int depth) {
  return R"({"cmd":"echo","args":{"v":"x","n":)" + std::string(depth, '[') + std::string(depth, ']') + "}}";
}

}  // namespace

TEST(BridgeCall, ParsesCommandAndArgumentsAndRefusesEverythingElse) {
  struct Case {
    std::string text;
    bool valid;
    std::string command;
    json args;
  };
  // Arguments are taken as given: a missing args becomes an empty object, extra top-level keys are
  // ignored, and an array is passed on unchanged.
  const Case cases[] = {
      {R"({"cmd":"echo","args":{"v":"é"}})", true, "echo", {{"v", "é"}}},
      {R"({"cmd":"rien"})", true, "rien", json::object()},
      {R"({"args":{},"cmd":"x","extra":1})", true, "x", json::object()},
      {R"({"cmd":"x","args":[1]})", true, "x", json::array({1})},  // the table reads it as {}
      {"", false, "", nullptr},
      {"pas du json", false, "", nullptr},
      {R"(["echo"])", false, "", nullptr},
      {R"({"args":{}})", false, "", nullptr},
      {R"({"cmd":7})", false, "", nullptr},
      {R"({"cmd":"echo")", false, "", nullptr},
      {nested(200), true, "echo", json::parse(nested(200))["args"]},
      {nested(300), false, "", nullptr},      // past the depth cap
      {nested(200000), false, "", nullptr},   // would overflow the parser's stack without it
  };
  for (const auto& c : cases) {
    // Only the first 60 characters go into failure messages, because the deepest case is over
    // 400,000 characters long.
    const std::string shown = c.text.substr(0, 60);
    auto call = norvane::parse_bridge_call(c.text);
    ASSERT_EQ(call.ok(), c.valid) << shown;
    if (call) {
      EXPECT_EQ(call->command, c.command) << shown;
      EXPECT_EQ(call->args, c.args) << shown;
    } else {
      // Every kind of refusal shares this one message, so a caller cannot tell a syntax error from
      // a wrong shape or from nesting that is too deep.
      EXPECT_EQ(call.error(), "Appel de l'hôte invalide.") << shown;
    }
  }
}

TEST(BridgeCall, RunsThroughTheTableAndAnswersInvalidCallsAsErrors) {
  CommandTable table;
  table.add("echo", [](const json& args) { return CommandResult::text(norvane::arg_string(args, "v")); });
  EXPECT_EQ(json::parse(norvane::bridge_reply_json(norvane::run_bridge_call(table, R"({"cmd":"echo","args":{"v":"a"}})"))),
            json({{"ok", true}, {"resultat", "a"}}));
  // A well-formed call for a command the table lacks is its own kind, UnknownCommand, rather than
  // Error.
  EXPECT_EQ(norvane::run_bridge_call(table, R"({"cmd":"autre"})").kind(), CommandResult::Kind::UnknownCommand);
  auto invalid = norvane::run_bridge_call(table, "{");
  EXPECT_EQ(invalid.kind(), CommandResult::Kind::Error);
  EXPECT_EQ(invalid.error_text(), "Appel de l'hôte invalide.");
}

TEST(BridgeQueue, RunsCallsInOrderOffTheCallersThreadAndAnswersAllBeforeStopping) {
  CommandTable table;
  std::vector<std::thread::id> ran_on;
  table.add("echo", [&](const json& args) {
    // ran_on is not locked because the handler runs only on the queue's thread, and the vector is
    // read only after the queue has been destroyed.
    ran_on.push_back(std::this_thread::get_id());  // only the queue's thread writes
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return CommandResult::text(norvane::arg_string(args, "v"));
  });
  std::mutex mutex;
  std::vector<std::string> replies;
  {
    norvane::BridgeQueue queue(table);
    for (int i = 0; i < 20; ++i) {
      // Call 7 is not JSON, so it must get an error reply in its slot while the other nineteen
      // still run; that is why ran_on ends with 19 entries.
      const std::string text = i == 7 ? "invalide" : json({{"cmd", "echo"}, {"args", {{"v", std::to_string(i)}}}}).dump();
      // replies is guarded by its own lock because the callback may run on a thread other than the
      // one posting.
      queue.post(text, [&](std::string reply) {
        std::lock_guard lock(mutex);
        replies.push_back(std::move(reply));
      });
    }
  }  // destruction waits for every posted call
  // Replies are checked by position. With a 2 ms sleep in each handler, any reordering, or any
  // call dropped when the queue shuts down, would show up here.
  ASSERT_EQ(replies.size(), 20u);
  for (int i = 0; i < 20; ++i) {
    const json reply = json::parse(replies[i]);
    if (i == 7) {
      EXPECT_EQ(reply, json({{"ok", false}, {"erreur", "Appel de l'hôte invalide."}}));
    } else {
      EXPECT_EQ(reply, json({{"ok", true}, {"resultat", std::to_string(i)}})) << i;
    }
  }
  ASSERT_EQ(ran_on.size(), 19u);
  // No handler ran on the posting thread, so post hands the work off instead of running it inline.
  for (auto id : ran_on) EXPECT_NE(id, std::this_thread::get_id());
}
