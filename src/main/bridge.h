// The host bridge, shared by every window backend and browser mode: the script the page gets,
// the parsing of a call, its reply, and the queue that runs a window's calls. Backends only
// carry the bytes between the page and these functions.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "host/common/result.h"
#include "src/main/commands.h"

namespace norvane {

// Injected at document start: window.__ORVELA_HOST__.invoke(cmd, args) over the platform's
// message channel, which answers with the JSON text produced by bridge_reply_json().
std::string bridge_script(const std::string& channel_post_expression);

// One call as the page sends it: {"cmd": <text>, "args": <anything, an object when used>}.
struct BridgeCall {
  std::string command;
  nlohmann::json args;
};

inline constexpr const char* kInvalidBridgeCall = "Appel de l'hôte invalide.";

// Anything else, or text nested deeper than the JSON depth cap, fails with kInvalidBridgeCall.
Result<BridgeCall> parse_bridge_call(std::string_view text);

// Parses and runs one call: an invalid call is an error like any failed command.
CommandResult run_bridge_call(const CommandTable& commands, std::string_view text);

// {"ok":true,"resultat":<text|null>} or {"ok":false,"erreur":"<text>"}
std::string bridge_reply_json(const CommandResult& result);

// A window's calls, run one after another on one thread so that a slow command (a large file,
// the collaboration server starting) never freezes the window. Each reply goes to its call's
// `deliver` on that thread; the window hands it over to its own UI thread.
class BridgeQueue {
 public:
  using Deliver = std::function<void(std::string reply_json)>;

  explicit BridgeQueue(const CommandTable& commands);
  ~BridgeQueue();  // answers the calls already posted, then stops
  BridgeQueue(const BridgeQueue&) = delete;
  BridgeQueue& operator=(const BridgeQueue&) = delete;

  void post(std::string call_text, Deliver deliver);

 private:
  struct Pending {
    std::string text;
    Deliver deliver;
  };
  void run();

  const CommandTable& commands_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Pending> queue_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace norvane
