// The query string parser of both servers: the sign-in's identifier, the delta's revision and
// browser mode's launch code are all read through it.
#include <gtest/gtest.h>

#include "host/http/query.h"

namespace norvane::http {
namespace {

TEST(Query, Values) {
  struct Case {
    const char* query;
    const char* key;
    const char* value;
  } cases[] = {
      {"identifiant=awa", "identifiant", "awa"},
      {"x=1&lancement=abc&lancement=def", "lancement", "abc"},  // the first pair named so
      {"lancementx=abc", "lancement", ""},                      // another key that starts alike
      {"xlancement=abc", "lancement", ""},
      {"lancement", "lancement", ""},                           // no '=': no value
      {"", "lancement", ""},
      {"a=1&&identifiant=awa&", "identifiant", "awa"},          // empty pairs skipped
      {"identifiant=A%C3%AFcha+Diallo", "identifiant", "Aïcha Diallo"},
      {"identifiant=a%26b%3Dc", "identifiant", "a&b=c"},        // decoded after the split
      {"identifiant=", "identifiant", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(query_value(c.query, c.key), c.value) << c.query;
}

TEST(Query, UnsignedIntegers) {
  struct Case {
    const char* query;
    std::optional<std::uint64_t> value;
  } cases[] = {
      {"depuis=42", 42},
      {"x=1&depuis=42", 42},
      {"depuis=0", 0},
      {"depuis=18446744073709551615", std::nullopt},  // 20 digits
      {"depuis=9999999999999999999", 9'999'999'999'999'999'999u},
      {"depuis=", std::nullopt},
      {"depuis=abc", std::nullopt},
      {"depuis=-1", std::nullopt},
      {"depuis=1e3", std::nullopt},
      {"depuis=99999999999999999999", std::nullopt},
      {"autre=3", std::nullopt},
      {"depuis=%34%32", 42},
  };
  for (const Case& c : cases) EXPECT_EQ(query_unsigned(c.query, "depuis"), c.value) << c.query;
}

}  // namespace
}  // namespace norvane::http
