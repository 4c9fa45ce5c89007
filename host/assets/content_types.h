// The one extension → content type table, for the embedded UI, the window and both servers.
// A library of its own (no embedded files), so the servers and the Windows build link it alone.
#pragma once

#include <string_view>

namespace norvane::assets {

// Content type by lower-cased extension; application/octet-stream for anything unknown or a
// name shorter than 3 characters.
std::string_view content_type_for(std::string_view name);

}  // namespace norvane::assets
