/*
 * Tests the host's file commands and the checks behind them: the lenient base64 decoder, the
 * allow-list for external addresses, Windows device names, and which saved files get opened. It
 * also tests the two commands register_file_commands adds to a CommandTable. The SaveCommand
 * fixture points USERPROFILE at a fresh temporary folder, so every save lands under
 * root_/Documents/<folder>. It hands the commands an opener that only records targets in opened_.
 * FileSizeLimit and base64_of let one test make the disk refuse a write part-way.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "host/platform/platform.h"
#include "src/main/commands.h"
#include "src/main/file_commands.h"

namespace fs = std::filesystem;
using norvane::CommandResult;
using norvane::CommandTable;

// Whitespace anywhere is skipped, padding is optional, and decoding stops at the first '='. Empty
// input gives empty output rather than an error.
TEST(Base64Decoder, ReadsTheStandardAlphabetLeniently) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const std::string line76(76, 'Q');  // "QQQQ" decodes to 0x41 0x04 0x10
  // 76 'Q' characters are 19 groups of four, so the expected output is 19 copies of the three
  // bytes, 57 in all; the trailing newline adds nothing.
  std::string long_text;
  for (int i = 0; i < 19; ++i) long_text += "\x41\x04\x10";
  const Case cases[] = {
      {"aGVsbG8=", "hello"},
      {"aGVsbG8", "hello"},                       // no padding: the partial group's bits are dropped
      {"aGVs\nbG8=", "hello"},
      {" aG\tVs\r\nbG8\f=", "hello"},
      {"aGVsbG8=ignored!!", "hello"},             // stops at the first "="
      {"", ""},
      {"+/+/", "\xfb\xff\xbf"},
      {line76 + "\n", long_text},
  };
  for (const auto& c : cases) {
    auto result = norvane::decode_base64(c.input);
    ASSERT_TRUE(result.ok()) << c.input;
    const auto& bytes = *result;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.expected) << c.input;
  }
}

// The 300 bytes are a multiple of three, so the 400 encoded characters carry no padding. They wrap
// into five full lines of 76 plus a last line of 20, each ended by CRLF.
TEST(Base64Decoder, DecodesLinesWrappedAtSeventySixCharacters) {
  std::string original;
  for (int i = 0; i < 300; ++i) original.push_back(static_cast<char>(i * 7));
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string encoded;
  for (std::size_t i = 0; i < original.size(); i += 3) {
    // Packs up to three bytes into a 24-bit number and emits four 6-bit indices from the top down,
    // writing '=' for each byte the last group lacks.
    std::uint32_t n = static_cast<std::uint8_t>(original[i]) << 16;
    if (i + 1 < original.size()) n |= static_cast<std::uint8_t>(original[i + 1]) << 8;
    if (i + 2 < original.size()) n |= static_cast<std::uint8_t>(original[i + 2]);
    encoded += alphabet[(n >> 18) & 63];
    encoded += alphabet[(n >> 12) & 63];
    encoded += i + 1 < original.size() ? alphabet[(n >> 6) & 63] : '=';
    encoded += i + 2 < original.size() ? alphabet[n & 63] : '=';
  }
  std::string wrapped;
  for (std::size_t i = 0; i < encoded.size(); i += 76) wrapped += encoded.substr(i, 76) + "\r\n";
  auto result = norvane::decode_base64(wrapped);
  ASSERT_TRUE(result.ok());
  const auto& bytes = *result;
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), original);
}

TEST(Base64Decoder, RefusesCharactersOutsideTheStandardAlphabet) {
  // '-' and '_' belong to the URL-safe variant, not the standard alphabet. A control byte and a
  // non-ASCII letter are refused as well, all with the same French message.
  for (std::string bad : {"aGVs-bG8=", "aGVs_bG8=", "aGVsbG8\x01", "aé"}) {
    auto result = norvane::decode_base64(bad);
    ASSERT_FALSE(result.ok()) << bad;
    EXPECT_EQ(result.error(), "Caractère base64 invalide");
  }
}

// Only https and the two exact lowercase hosts pass. A longer host, the address inside another
// path, another scheme, a quote or a space is refused. Each '%' must be followed by two hex digits
// of either case.
TEST(ExternalUrls, OnlyTheMessagingClickToChatAddressesLeave) {
  struct Case {
    std::string url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://wa.me/242061234567?text=Bonjour%20%C3%A0%20vous", true},
      {"https://wa.me/?text=Bonjour", true},  // no number: the user picks the recipient
      {"https://api.whatsapp.com/send?phone=242061234567&text=x", true},
      {"http://wa.me/242061234567", false},
      {"https://wa.me.evil.test/1", false},
      {"https://evil.test/https://wa.me/", false},
      {"HTTPS://WA.ME/1", false},
      {"file:///etc/passwd", false},
      {"https://wa.me/1?text=a\"&calc", false},
      {"https://wa.me/1?text=a b", false},
      {"javascript:alert(1)", false},
      {"", false},
      // cmd expands %NAME% inside quotes; a percent-escape stays valid.
      {"https://wa.me/1?text=%USERPROFILE%", false},
      {"https://wa.me/1?text=50%", false},
      {"https://wa.me/1?text=%2", false},
      {"https://wa.me/1?text=%zz", false},
      {"https://wa.me/1?text=%4g", false},
      {"https://wa.me/1?text=100%25%20net%c3%A9", true},
  };
  for (const auto& c : cases) EXPECT_EQ(norvane::external_url_allowed(c.url), c.allowed) << c.url;
}

// Reserved means the part before the first dot, in any case and with spaces around it ignored, is
// NUL, CON, AUX, PRN, or COM or LPT followed by exactly one digit. COM10, a bare COM or a longer
// name such as xCON is not reserved.
TEST(ReservedNames, WindowsDeviceNamesInAnyCaseWithOrWithoutExtension) {
  for (std::string name : {"NUL", "nul.pdf", "CON", "con.tar.gz", "aux", "Aux.csv", "PRN.json", "COM1.csv", "com9",
                           "LPT1", "lpt0.txt", "COM0", "NUL .pdf", "nul "}) {
    EXPECT_TRUE(norvane::is_reserved_device_name(name)) << name;
  }
  for (std::string name : {"NULL.pdf", "console.pdf", "COM10.csv", "COM.csv", "auxiliaire", "rapport-nul.pdf", "LPT",
                           "xCON", "COMA", "document-orvela.pdf"}) {
    EXPECT_FALSE(norvane::is_reserved_device_name(name)) << name;
  }
}

// Only pdf, csv, json and png pass, in any case, judged by the last extension. a.pdf.lnk is
// refused, and so is a name without a dot such as pdf.
TEST(OpenAfterSaving, OnlyDocuments) {
  for (std::string name : {"facture.pdf", "export.CSV", "sauvegarde.json", "certificat.png", "a.b.Pdf"}) {
    EXPECT_TRUE(norvane::opens_after_saving(name)) << name;
  }
  for (std::string name : {"run.sh", "x.desktop", "evil.bat", "evil.BAT", "setup.exe", "a.pdf.lnk", "pdf", "readme",
                           "page.html", "x.jar", "x.ps1", "x.cmd"}) {
    EXPECT_FALSE(norvane::opens_after_saving(name)) << name;
  }
}

class SaveCommand : public ::testing::Test {
 protected:
  // The random suffix keeps runs apart in the shared temp folder, and USERPROFILE is saved before
  // being replaced so TearDown can restore it.
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("nrv-save-" + norvane::platform::secure_random_hex(6));
    fs::create_directories(root_);
    old_profile_ = std::getenv("USERPROFILE") ? std::optional<std::string>(std::getenv("USERPROFILE")) : std::nullopt;
    setenv("USERPROFILE", root_.c_str(), 1);
    // The opener given to the commands only records each target and returns a default Status, so
    // tests can check what would have been opened.
    norvane::register_file_commands(table_, [this](const std::string& target) {
      opened_.push_back(target);
      return norvane::Status();
    });
  }
  // Restores the variable before deleting the folder, undoing SetUp in reverse order.
  void TearDown() override {
    if (old_profile_) {
      setenv("USERPROFILE", old_profile_->c_str(), 1);
    } else {
      unsetenv("USERPROFILE");
    }
    fs::remove_all(root_);
  }
  // Saves with ouvrirApres false, so these calls never reach the opener.
  CommandResult save(const std::string& folder, const std::string& name, const std::string& base64) {
    return table_.invoke("enregistrer_fichier_local",
                         {{"dossierApp", folder}, {"nomFichier", name}, {"contenuBase64", base64}, {"ouvrirApres", false}});
  }
  // Reads the whole file as bytes; a missing file yields an empty string.
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  fs::path root_;
  std::optional<std::string> old_profile_;
  CommandTable table_;
  std::vector<std::string> opened_;  // what the command asked the system to open
};

// Both the file name and the folder name are checked. The message says which one and quotes the
// name as given, spaces included. With ouvrirApres true, the opener is still never reached.
TEST_F(SaveCommand, RefusesWindowsDeviceNamesAndWritesNothing) {
  struct Case {
    const char* folder;
    const char* name;
    const char* error;
  };
  const Case cases[] = {
      {"ORVELA Norvane", "NUL.pdf", "Nom de fichier réservé par Windows : « NUL.pdf ». Choisissez un autre nom."},
      {"ORVELA Norvane", "CON", "Nom de fichier réservé par Windows : « CON ». Choisissez un autre nom."},
      {"ORVELA Norvane", "COM1.csv", "Nom de fichier réservé par Windows : « COM1.csv ». Choisissez un autre nom."},
      {"ORVELA Norvane", "aux", "Nom de fichier réservé par Windows : « aux ». Choisissez un autre nom."},
      {"ORVELA Norvane", " lpt3 .json", "Nom de fichier réservé par Windows : « lpt3 .json ». Choisissez un autre nom."},
      {"prn", "a.pdf", "Nom de dossier réservé par Windows : « prn ». Choisissez un autre nom."},
  };
  for (const auto& c : cases) {
    auto result = table_.invoke("enregistrer_fichier_local",
                                {{"dossierApp", c.folder}, {"nomFichier", c.name}, {"contenuBase64", "aGk="}, {"ouvrirApres", true}});
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.error_text(), c.error);
  }
  EXPECT_FALSE(fs::exists(root_ / "Documents" / "ORVELA Norvane" / "NUL.pdf"));
  EXPECT_TRUE(opened_.empty());
}

// opened_ is cleared for each case. Every file is written, and only allowed extensions reach the
// opener, with the same path the command returns.
TEST_F(SaveCommand, OpensAfterwardsOnlyDocuments) {
  struct Case {
    const char* name;
    bool opened;
  };
  const Case cases[] = {{"run.sh", false}, {"x.desktop", false}, {"evil.bat", false}, {"Facture.PDF", true},
                        {"export.csv", true}, {"sauvegarde.json", true}, {"certificat.png", true}};
  for (const auto& c : cases) {
    opened_.clear();
    auto result = table_.invoke("enregistrer_fichier_local",
                                {{"dossierApp", "ORVELA Norvane"}, {"nomFichier", c.name}, {"contenuBase64", "aGk="}, {"ouvrirApres", true}});
    ASSERT_TRUE(result.ok()) << c.name << ": " << result.error_text();
    EXPECT_EQ(read(*result.value()), "hi") << c.name;  // saved either way
    EXPECT_EQ(opened_, c.opened ? std::vector<std::string>{*result.value()} : std::vector<std::string>{}) << c.name;
  }
}

// The ':' in the name becomes '_', and the returned value is the full path under Documents and the
// requested folder.
TEST_F(SaveCommand, WritesIntoTheDocumentsSubfolderAndReturnsThePath) {
  auto result = save("ORVELA Norvane", "rapport: mai.pdf", "aGVsbG8=");
  ASSERT_TRUE(result.ok()) << result.error_text();
  const fs::path expected = root_ / "Documents" / "ORVELA Norvane" / "rapport_ mai.pdf";
  EXPECT_EQ(result.value(), expected.string());
  EXPECT_EQ(read(expected), "hello");
}

// Parent steps are not followed. ".." as folder and "../../x.pdf" as name both give way to the
// default folder and file names checked below.
TEST_F(SaveCommand, ParentStepsLandOnTheDefaultNamesInsideDocuments) {
  auto result = save("..", "../../x.pdf", "aGk=");
  ASSERT_TRUE(result.ok()) << result.error_text();
  const fs::path expected = root_ / "Documents" / "ORVELA" / "document-orvela.pdf";
  EXPECT_EQ(result.value(), expected.string());
  EXPECT_EQ(read(expected), "hi");
}

// The second, shorter content replaces the first without keeping its tail, and the folder still
// holds one entry.
TEST_F(SaveCommand, SavingTheSameNameTwiceReplacesTheFile) {
  ASSERT_TRUE(save("ORVELA Norvane", "a.csv", "bG9uZ2VyIGNvbnRlbnQ=").ok());  // "longer content"
  auto second = save("ORVELA Norvane", "a.csv", "c2hvcnQ=");                   // "short"
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(read(*second.value()), "short");
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "Documents" / "ORVELA Norvane"), fs::directory_iterator()), 1);
}

// Decoding fails before any folder is made, so not even Documents exists afterwards.
TEST_F(SaveCommand, InvalidBase64FailsAndWritesNothing) {
  auto result = save("ORVELA Norvane", "a.pdf", "ab-c");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error_text(), "Caractère base64 invalide");
  EXPECT_FALSE(fs::exists(root_ / "Documents"));
}

TEST_F(SaveCommand, FolderThatCannotBeCreatedIsReportedInFrench) {
  // A file where the Documents folder should be makes the folder creation fail.
  std::ofstream(root_ / "Documents") << "x";
  auto result = save("ORVELA Norvane", "a.pdf", "aGk=");
  ASSERT_FALSE(result.ok());
  // rfind at position 0 matches only at the start, so this checks the French prefix whatever
  // system text follows it.
  EXPECT_EQ(result.error_text().rfind("Création dossier impossible : ", 0), 0u) << result.error_text();
}

TEST_F(SaveCommand, FileThatCannotBeWrittenIsReportedInFrench) {
  // A folder already standing under the file's name cannot be replaced by a file.
  fs::create_directories(root_ / "Documents" / "ORVELA Norvane" / "a.pdf");
  auto result = save("ORVELA Norvane", "a.pdf", "aGk=");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error_text().rfind("Écriture fichier impossible : ", 0), 0u) << result.error_text();
  // The folder stays, and nothing is left beside it.
  EXPECT_TRUE(fs::is_directory(root_ / "Documents" / "ORVELA Norvane" / "a.pdf"));
  // Counting one entry shows no temporary file was left beside the folder.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(root_ / "Documents" / "ORVELA Norvane")) ++entries;
  EXPECT_EQ(entries, 1u);
}

namespace {

// The kernel refuses to grow any file of this process past `bytes` (EFBIG), part-way through a
// write, as a full disk does; the signal it also sends is ignored meanwhile.
class FileSizeLimit {
 public:
  // Only the soft limit is lowered, from the saved limits. SIGXFSZ is ignored before the limit
  // takes effect, so an oversized write fails with EFBIG instead of ending the process. applied_
  // records whether setrlimit succeeded.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit tight = old_;
    tight.rlim_cur = bytes;
    previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    applied_ = setrlimit(RLIMIT_FSIZE, &tight) == 0;
  }
  // Restores the saved limits first, then the earlier signal handler.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, previous_handler_);
  }
  bool applied() const { return applied_; }

 private:
  rlimit old_{};
  void (*previous_handler_)(int) = SIG_DFL;
  bool applied_ = false;
};

// Same encoder as in DecodesLinesWrappedAtSeventySixCharacters, without line wrapping.
std::string base64_of(const std::string& bytes) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t n = static_cast<std::uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<std::uint8_t>(bytes[i + 2]);
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? alphabet[n & 63] : '=';
  }
  return out;
}

}  // namespace

// A save that the disk refuses half-way leaves what was there before, whole, and nothing else:
// no truncated document, no temporary beside it. Once the disk takes it, the same save works.
TEST_F(SaveCommand, ASaveTheDiskRefusesLeavesThePreviousFileWhole) {
  // previous is the content present before the save, or none when the file does not exist.
  struct Case {
    const char* name;
    std::optional<std::string> previous;
  };
  const std::string yesterday = "sauvegarde d'hier, complète";
  // Covers a short existing file, no file at all, and an existing file of 8000 bytes.
  const Case cases[] = {{"sauvegarde.json", yesterday}, {"liste.pdf", std::nullopt}, {"export.csv", std::string(8000, 'p')}};
  const fs::path folder = root_ / "Documents" / "ORVELA Norvane";
  fs::create_directories(folder);
  const std::string larger(64 * 1024, 'n');  // past the limit below, so the write stops part-way
  for (const auto& c : cases) {
    // The earlier content is written before the limit is set, so it is written whole.
    if (c.previous) std::ofstream(folder / c.name, std::ios::binary) << *c.previous;
    {
      // The limit lives only in this block, so it is lifted before the checks below and before the
      // final save.
      FileSizeLimit limit(16 * 1024);
      ASSERT_TRUE(limit.applied());
      auto refused = save("ORVELA Norvane", c.name, base64_of(larger));
      ASSERT_FALSE(refused.ok()) << c.name;
      EXPECT_EQ(refused.error_text(), "Écriture fichier impossible : " + std::string(std::strerror(EFBIG))) << c.name;
    }
    EXPECT_EQ(fs::exists(folder / c.name), c.previous.has_value()) << c.name;
    if (c.previous) {
      EXPECT_EQ(read(folder / c.name), *c.previous) << c.name;
    }
    for (const auto& entry : fs::directory_iterator(folder)) {
      EXPECT_NE(entry.path().extension(), ".tmp") << "leftover " << entry.path();
    }
  }
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++files;
  // sauvegarde.json and export.csv remain; liste.pdf never existed and was not created.
  EXPECT_EQ(files, 2u);  // the two earlier files, nothing else
  // Without the limit the same 64 KiB save succeeds, so the refusals came from the size limit and
  // not from the content.
  auto taken = save("ORVELA Norvane", "liste.pdf", base64_of(larger));
  ASSERT_TRUE(taken.ok()) << taken.error_text();
  EXPECT_EQ(read(folder / "liste.pdf"), larger);
}

// Refused addresses return kExternalUrlRefused and leave the opener untouched. An accepted one
// reaches the opener exactly as given, with its percent-escapes unchanged.
TEST(OpenUrlCommand, RefusesAddressesOutsideTheAllowList) {
  CommandTable table;
  std::vector<std::string> opened;
  norvane::register_file_commands(table, [&](const std::string& target) {
    opened.push_back(target);
    return norvane::Status();
  });
  for (std::string url : {"http://wa.me/242061234567", "https://example.test/", "", "https://wa.me/1?text=%USERPROFILE%",
                          "https://wa.me/1?text=%APPDATA%\\x"}) {
    auto result = table.invoke("ouvrir_url_externe", {{"url", url}});
    ASSERT_FALSE(result.ok()) << url;
    EXPECT_EQ(result.error_text(), norvane::kExternalUrlRefused);
  }
  EXPECT_TRUE(opened.empty());
  const std::string encoded = "https://wa.me/242061234567?text=R%C3%A9servation%20%2325";
  auto accepted = table.invoke("ouvrir_url_externe", {{"url", encoded}});
  EXPECT_TRUE(accepted.ok());
  EXPECT_EQ(opened, std::vector<std::string>{encoded});
}
