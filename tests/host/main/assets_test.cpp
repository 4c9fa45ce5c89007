/*
 * Checks the asset table built into the host. The built start page and its scripts must be
 * present, with the content types their names call for. The table must be sorted by name. A name
 * the table lacks falls back to the start page through find, while find_exact returns nothing for
 * it. content_type_for maps extensions regardless of case and gives application/octet-stream for
 * any extension it does not know.
 */
#include <gtest/gtest.h>

#include <string>

#include "host/assets/assets.h"

namespace assets = norvane::assets;

TEST(EmbeddedAssets, HoldTheBuiltStartPageAndItsScripts) {
  auto index = assets::find_exact("index.html");
  ASSERT_TRUE(index.has_value());
  EXPECT_NE(index->bytes.find("<html"), std::string_view::npos);
  EXPECT_EQ(index->content_type, "text/html; charset=utf-8");
  bool has_script = false;
  for (std::size_t i = 0; i < assets::count(); ++i) {
    auto file = assets::at(i);
    if (i > 0) {
      // Each name must be strictly greater than the one before it, so the table is both ordered
      // and free of duplicate names.
      EXPECT_LT(assets::at(i - 1).name, file.name);  // sorted, so lookups can bisect
    }
    // A .js name outside the assets/ folder is neither checked nor counted, so the test needs at
    // least one built script under that folder.
    if (file.name.substr(0, 7) == "assets/" && file.name.ends_with(".js")) {
      has_script = true;
      EXPECT_EQ(file.content_type, "application/javascript; charset=utf-8");
      // Looking each listed script up again by name must reach an entry with the same byte count,
      // which shows the search finds every one of them.
      EXPECT_EQ(assets::find_exact(file.name)->bytes.size(), file.bytes.size());
    }
  }
  EXPECT_TRUE(has_script);
}

TEST(EmbeddedAssets, MissingNamesFallBackToTheStartPage) {
  auto index = assets::find_exact("index.html");
  ASSERT_TRUE(index.has_value());
  // The empty name, a client-side route, a missing script and a nested path all come back as
  // index.html, so find reports no miss for any of them.
  for (std::string name : {"", "rejoindre-equipe", "assets/absent.js", "a/b/c"}) {
    auto found = assets::find(name);
    ASSERT_TRUE(found.has_value()) << name;
    EXPECT_EQ(found->name, "index.html") << name;
  }
  EXPECT_FALSE(assets::find_exact("absent.js").has_value());
}

TEST(EmbeddedAssets, ContentTypesFollowTheLowerCasedExtension) {
  struct Case {
    const char* name;
    const char* type;
  };
  // A name with no dot gets the octet-stream fallback, even one spelled like an extension such as
  // js, and so does an extension outside the list such as otf.
  const Case cases[] = {
      {"a.html", "text/html; charset=utf-8"},
      {"A.JS", "application/javascript; charset=utf-8"},
      {"m.mjs", "application/javascript; charset=utf-8"},
      {"s.css", "text/css; charset=utf-8"},
      {"i.svg", "image/svg+xml"},
      {"i.png", "image/png"},
      {"i.JPG", "image/jpeg"},
      {"i.jpeg", "image/jpeg"},
      {"d.json", "application/json; charset=utf-8"},
      {"f.woff2", "font/woff2"},
      {"favicon.ico", "image/x-icon"},
      {"f.woff", "font/woff"},
      {"pbkdf2.wasm", "application/wasm"},
      {"f.otf", "application/octet-stream"},
      {"js", "application/octet-stream"},
      {"README", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(assets::content_type_for(c.name), c.type) << c.name;
}
