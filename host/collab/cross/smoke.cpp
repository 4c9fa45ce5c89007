// Links the whole collaboration library for Windows: starts the server on loopback, stops it.
#include <cstdio>

#include "host/collab/runtime.h"

int main() {
  norvane::collab::RuntimeOptions options;
  options.bind_address = "127.0.0.1";
  norvane::collab::CollabRuntime runtime(norvane::collab::make_default_state(), options);
  auto started = runtime.start(0, "{}");
  std::puts(started.text.c_str());
  runtime.stop();
  return started.ok ? 0 : 1;
}
