// The embedded UI as the HTTP servers see it (browser mode and the collaboration server).
#pragma once

#include "host/collab/static_files.h"

namespace norvane {

// Looks names up in the files compiled into the program, with their fallbacks.
http::AssetLookup embedded_asset_lookup();

}  // namespace norvane
