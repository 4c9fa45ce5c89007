// The collaboration host commands: start, stop and query the collaboration server, publish a
// snapshot, pull collaborators' changes, revoke a session.
#pragma once

#include <memory>

#include "host/collab/runtime.h"
#include "src/main/commands.h"

namespace norvane {

// Registers the six commands over `runtime`, which they keep alive.
void register_collab_commands(CommandTable& table, std::shared_ptr<collab::CollabRuntime> runtime);

// The same, over the process's runtime: the state folder of `origin` (the window's, or browser
// mode's on its port) in the local application data folder, all interfaces, the embedded UI with
// ../dist as the development fallback.
void register_collab_commands(CommandTable& table, collab::StateOrigin origin);

}  // namespace norvane
