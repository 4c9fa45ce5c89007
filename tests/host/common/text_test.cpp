/*
 * Table-driven tests of the text helpers: folder-name sanitizing, UTF-8 sequence length and
 * replacement, percent decoding, ASCII lower-casing, constant-time comparison, hex encoding, and
 * the asset-name check. Each failing case prints its input.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "host/common/text.h"

namespace text = norvane::text;

// Separators are replaced first, then spaces and dots are trimmed, then anything empty or still
// holding ".." falls back; for example "../../x.pdf" becomes ".._.._x.pdf", trimming leaves
// "_.._x.pdf", and that still holds "..", so the fallback is returned.
TEST(FolderName, OneSafePathComponentFromOutsideInput) {
  constexpr std::string_view kFallback = "document-orvela.pdf";
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      // Kept as is: package identifiers and ordinary file names.
      {"com.orvela.norvane", "com.orvela.norvane"},
      {"fiche-01_v2.PDF", "fiche-01_v2.PDF"},
      // Separators, drive colons and control characters replaced.
      {"a/b\\c:d", "a_b_c_d"},
      {"a/b\\c.pdf", "a_b_c.pdf"},
      {"rapport: mai.pdf", "rapport_ mai.pdf"},
      {"C:\\Windows\\x", "C__Windows_x"},
      {"\tnote.txt\n", "_note.txt_"},
      // Spaces then dots trimmed at both ends.
      {"  ..x.. ", "x"},
      {"  .cache. ", "cache"},
      {"../..", "_"},
      // Nothing left, or still "..": the fallback.
      {"", std::string(kFallback)},
      {"..", std::string(kFallback)},
      {"...", std::string(kFallback)},
      {"a..b", std::string(kFallback)},
      {"../../x.pdf", std::string(kFallback)},
      // One "_" per well-formed UTF-8 character.
      {"hôtel", "h_tel"},
      {"Relevé août.pdf", "Relev_ ao_t.pdf"},
      {"\xF0\x9F\x98\x80.txt", "_.txt"},
      // Malformed UTF-8: one "_" per byte, as sanitize_utf8 gives one U+FFFD per byte.
      {"\xFF" "a", "_a"},
      {"a\xC3", "a_"},                          // truncated sequence
      {"\xC3\xC3\xA9", "__"},                   // lone lead byte, then "é"
      {"\xE0\x80\x80x", "___x"},                // overlong
      {"\xED\xA0\x80x", "___x"},                // surrogate
      {"\xF4\x90\x80\x80x", "____x"},           // above U+10FFFF
      {"\x80\xBF", "__"},                       // stray continuation bytes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::sanitize_folder_name(c.input, kFallback), c.expected) << "input: " << c.input;
  }
  // Shows the fallback is returned as given, whatever its value.
  EXPECT_EQ(text::sanitize_folder_name("", "ORVELA"), "ORVELA");
}

// A length of 0 marks an invalid sequence at the index; sanitize_utf8 puts one U+FFFD in place of
// each of its bytes.
TEST(Utf8, SequenceLengthAndReplacement) {
  struct Case {
    std::string bytes;
    std::size_t length;   // at index 0
    std::string sanitized;
  };
  const std::string r = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"a", 1, "a"},
      {"\xC3\xA9", 2, "\xC3\xA9"},
      {"\xE2\x82\xAC", 3, "\xE2\x82\xAC"},
      {"\xF0\x9F\x98\x80", 4, "\xF0\x9F\x98\x80"},
      {"\xF4\x8F\xBF\xBF", 4, "\xF4\x8F\xBF\xBF"},  // U+10FFFF, the last code point
      {"\xC3", 0, r},
      {"\xC0\xAF", 0, r + r},                       // overlong "/"
      {"\xE0\x80\xAF", 0, r + r + r},
      {"\xED\xA0\x80", 0, r + r + r},               // surrogate
      {"\xF4\x90\x80\x80", 0, r + r + r + r},
      {"\xF5\x80\x80\x80", 0, r + r + r + r},
      {"\x80", 0, r},
      {"\xE2\x82" "a", 0, r + r + "a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::utf8_sequence_length(c.bytes, 0), c.length) << c.bytes;
    EXPECT_EQ(text::sanitize_utf8(c.bytes), c.sanitized) << c.bytes;
  }
  // The index argument measures from that offset, here the two-byte character at index 1.
  EXPECT_EQ(text::utf8_sequence_length("a\xC3\xA9", 1), 2u);
}

TEST(PercentDecode, Rules) {
  struct Case {
    std::string in;
    std::string out;
  };
  // '+' stays, and short or non-hex escapes stay literal; in "%%41" the first '%' has no hex pair
  // and is kept, then "%41" decodes, and decoding is a single pass.
  const Case cases[] = {{"/a%20b", "/a b"}, {"a+b", "a+b"},    {"%2e%2E/x", "../x"}, {"100%", "100%"},
                        {"%zz", "%zz"},     {"%4", "%4"},      {"%4g", "%4g"},       {"%FF", "\xFF"},
                        {"%00", std::string(1, '\0')},         {"%%41", "%A"},       {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(text::percent_decode(c.in), c.out) << c.in;
}

TEST(LowerCase, OnlyAsciiLetters) {
  EXPECT_EQ(text::to_lower_ascii("LocalHost:8080"), "localhost:8080");
  EXPECT_EQ(text::to_lower_ascii("Content-TYPE"), "content-type");
  // Only A–Z change; '@', '[', '`' and '{' border the letter ranges, and UTF-8 bytes are left
  // alone.
  EXPECT_EQ(text::to_lower_ascii("ÉTÉ @[`{"), "\xC3\x89t\xC3\x89 @[`{");  // UTF-8 bytes and neighbours of A–Z kept
}

TEST(ConstantTimeEqual, ComparesWholeTexts) {
  EXPECT_TRUE(text::constant_time_equal("abc", "abc"));
  EXPECT_FALSE(text::constant_time_equal("abc", "abd"));
  EXPECT_FALSE(text::constant_time_equal("xbc", "abc"));
  EXPECT_FALSE(text::constant_time_equal("abc", "ab"));
  EXPECT_FALSE(text::constant_time_equal("ab", "abc"));
  EXPECT_FALSE(text::constant_time_equal("", "a"));
  EXPECT_TRUE(text::constant_time_equal("", ""));
  // Explicit lengths keep the embedded NUL, so the bytes after it are compared too.
  EXPECT_FALSE(text::constant_time_equal(std::string("a\0b", 3), std::string("a\0c", 3)));
}

TEST(HexEncode, TwoLowerCaseDigitsPerByte) {
  const std::uint8_t bytes[] = {0x00, 0x0f, 0x10, 0xab, 0xff};
  EXPECT_EQ(text::hex_encode(bytes, sizeof bytes), "000f10abff");
  // A zero length gives an empty string.
  EXPECT_EQ(text::hex_encode(bytes, 0), "");
}

TEST(AssetName, RefusesNamesThatCouldLeaveTheFolder) {
  struct Case {
    std::string name;
    bool safe;
  };
  // An empty name and dots inside a component pass; a ".." component, a backslash, a colon or a
  // NUL byte is refused.
  const Case cases[] = {{"index.html", true},          {"assets/app-1a2b.js", true}, {"", true},
                        {"a.b/c.d", true},             {"../secret", false},         {"assets/../../x", false},
                        {"..", false},                 {"a\\b", false},              {"C:x", false},
                        {std::string("a\0b", 3), false}};
  for (const auto& c : cases) EXPECT_EQ(text::is_safe_asset_name(c.name), c.safe) << c.name;
}
