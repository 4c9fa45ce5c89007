#include "src/main/file_commands.h"

#include <array>
#include <cctype>

#include "host/common/text.h"
#include "host/platform/platform.h"
#include "src/main/commands.h"

namespace norvane {

namespace {

int base64_value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

Result<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3 + 3);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (unsigned char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r') continue;
    if (c == '=') break;
    int v = base64_value(c);
    if (v < 0) return Failure{"Caractère base64 invalide"};
    buffer = (buffer << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xFF));
    }
  }
  return out;
}

bool is_reserved_device_name(std::string_view name) {
  // Windows reads the part before the first dot, ignoring the spaces that end it.
  std::string base(name.substr(0, name.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
  return base.size() == 4 && (base.rfind("COM", 0) == 0 || base.rfind("LPT", 0) == 0) && base[3] >= '0' && base[3] <= '9';
}

bool opens_after_saving(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string extension = text::to_lower_ascii(file_name.substr(dot));
  return extension == ".pdf" || extension == ".csv" || extension == ".json" || extension == ".png";
}

Result<std::filesystem::path> save_into_documents(const std::filesystem::path& documents, std::string_view folder_name,
                               std::string_view file_name, const std::vector<std::uint8_t>& bytes) {
  const std::string folder = text::sanitize_folder_name(folder_name, kDefaultAppFolder);
  const std::string name = text::sanitize_folder_name(file_name, kDefaultFileName);
  if (is_reserved_device_name(folder)) {
    return Failure{"Nom de dossier réservé par Windows : « " + folder + " ». Choisissez un autre nom."};
  }
  if (is_reserved_device_name(name)) {
    return Failure{"Nom de fichier réservé par Windows : « " + name + " ». Choisissez un autre nom."};
  }
  const std::filesystem::path dir = documents / platform::path_from_utf8(folder);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return Failure{"Création dossier impossible : " + ec.message()};
  const std::filesystem::path target = dir / platform::path_from_utf8(name);
  // Written beside it and renamed over it once on the disk: a full disk or a cut-off power leaves
  // the previous document (a backup above all) whole, never a truncated one.
  const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (auto written = platform::write_file_durably(target, content); !written) {
    return Failure{"Écriture fichier impossible : " + written.error()};
  }
  return target;
}

bool external_url_allowed(std::string_view url) {
  static constexpr std::array<std::string_view, 2> prefixes{"https://wa.me/", "https://api.whatsapp.com/send"};
  bool prefixed = false;
  for (auto p : prefixes) prefixed = prefixed || url.substr(0, p.size()) == p;
  if (!prefixed) return false;
  if (url.size() > 8192) return false;
  // The launcher hands the URL to the system (cmd on Windows): only plain URL characters pass,
  // so no quote, space, caret or pipe can change the command it becomes part of.
  for (std::size_t i = 0; i < url.size(); ++i) {
    const auto c = static_cast<unsigned char>(url[i]);
    if (c <= 0x20 || c >= 0x7f) return false;
    if (c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '|' || c == '`' || c == '{' || c == '}')
      return false;
    // cmd expands %NAME% even inside quotes: a "%" must begin a percent-escape ("%20").
    if (c == '%' && (i + 2 >= url.size() || !std::isxdigit(static_cast<unsigned char>(url[i + 1])) ||
                     !std::isxdigit(static_cast<unsigned char>(url[i + 2])))) {
      return false;
    }
  }
  return true;
}

void register_file_commands(CommandTable& table) { register_file_commands(table, platform::open_with_default_app); }

void register_file_commands(CommandTable& table, ExternalOpener opener) {
  table.add("enregistrer_fichier_local", [opener](const nlohmann::json& args) {
    auto decoded = decode_base64(arg_string(args, "contenuBase64"));
    if (!decoded) return CommandResult::error(decoded.error());
    auto saved = save_into_documents(platform::documents_dir(), arg_string(args, "dossierApp"),
                                     arg_string(args, "nomFichier"), *decoded);
    if (!saved) return CommandResult::error(saved.error());
    const std::string full = platform::path_to_utf8(*saved);
    // The file is written; a viewer that fails to start changes nothing about that. Anything but
    // a document is only saved: opening it would run it.
    if (arg_bool(args, "ouvrirApres") && opens_after_saving(full)) (void)opener(full);
    return CommandResult::text(full);
  });

  table.add("ouvrir_url_externe", [opener](const nlohmann::json& args) {
    const std::string url = arg_string(args, "url");
    if (!external_url_allowed(url)) return CommandResult::error(std::string(kExternalUrlRefused));
    if (auto opened = opener(url); !opened) {
      return CommandResult::error("Ouverture externe impossible : " + opened.error());
    }
    return CommandResult::none();
  });
}

}  // namespace norvane
