// Shape of the table that embed_gen writes; shared by the generated source and assets.cpp.
#pragma once

#include <cstddef>
#include <string_view>

namespace norvane::assets::generated {

struct Entry {
  std::string_view name;
  std::string_view bytes;
  std::string_view type;
};

extern const Entry kEntries[];
extern const std::size_t kEntryCount;

}  // namespace norvane::assets::generated
