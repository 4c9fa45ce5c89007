#include "src/main/bridge.h"

#include "host/collab/json_access.h"
#include "src/main/window.h"

namespace norvane {

std::string window_content_security_policy() {
  // The page talks to the host through the bridge, to its own origin and to the local
  // collaboration server it starts (loopback, any port). Nothing evaluates text as code, and no
  // other site may frame the page (browser mode serves it over plain HTTP).
  return std::string("default-src 'self' 'unsafe-inline' data: blob:; "
                     "img-src 'self' data: blob:; "
                     "font-src 'self' data:; "
                     "connect-src 'self' ") +
         kAppOrigin + " http://127.0.0.1:* http://localhost:*; frame-ancestors 'none'";
}

std::string bridge_script(const std::string& channel_post_expression) {
  // The rejection value is the French error text itself, as the UI shows it after its prefix.
  return R"JS((() => {
  const post = (text) => )JS" +
         channel_post_expression + R"JS(;
  const invoke = async (cmd, args) => {
    const raw = await post(JSON.stringify({ cmd: String(cmd), args: args == null ? {} : args }));
    const reply = JSON.parse(raw);
    if (reply.ok) return reply.resultat ?? null;
    throw reply.erreur;
  };
  Object.defineProperty(window, '__ORVELA_HOST__', {
    value: Object.freeze({ invoke }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();)JS";
}

std::string bridge_reply_json(const CommandResult& result) {
  nlohmann::json reply;
  if (result.ok()) {
    reply["ok"] = true;
    auto value = result.value();
    reply["resultat"] = value ? nlohmann::json(*value) : nlohmann::json(nullptr);
  } else {
    reply["ok"] = false;
    reply["erreur"] = result.error_text();
  }
  return reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Result<BridgeCall> parse_bridge_call(std::string_view text) {
  // The depth cap first: the parser recurses, and the page's text is not ours to trust.
  auto parsed = collab::parse_json(text);
  if (!parsed || !parsed->is_object()) return Failure{kInvalidBridgeCall};
  auto cmd = parsed->find("cmd");
  if (cmd == parsed->end() || !cmd->is_string()) return Failure{kInvalidBridgeCall};
  BridgeCall call{cmd->get<std::string>(), nlohmann::json::object()};
  if (auto args = parsed->find("args"); args != parsed->end()) call.args = std::move(*args);
  return call;
}

CommandResult run_bridge_call(const CommandTable& commands, std::string_view text) {
  auto call = parse_bridge_call(text);
  if (!call) return CommandResult::error(call.error());
  return commands.invoke(call->command, call->args);
}

BridgeQueue::BridgeQueue(const CommandTable& commands) : commands_(commands), worker_([this] { run(); }) {}

BridgeQueue::~BridgeQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

void BridgeQueue::post(std::string call_text, Deliver deliver) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back({std::move(call_text), std::move(deliver)});
  }
  wake_.notify_one();
}

void BridgeQueue::run() {
  for (;;) {
    Pending call;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      call = std::move(queue_.front());
      queue_.pop_front();
    }
    call.deliver(bridge_reply_json(run_bridge_call(commands_, call.text)));
  }
}

}  // namespace norvane
