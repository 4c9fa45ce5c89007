#include <nlohmann/json.hpp>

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

}  // namespace norvane
