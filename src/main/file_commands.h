// Saving files into the user's Documents folder and opening links outside the window.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "host/common/result.h"

namespace norvane {

inline constexpr std::string_view kDefaultAppFolder = "ORVELA";
inline constexpr std::string_view kDefaultFileName = "document-orvela.pdf";

// Standard Base64, lenient on ASCII white space, stopping at the first "=", dropping the bits of
// an incomplete last group. Any other character → error "Caractère base64 invalide".
Result<std::vector<std::uint8_t>> decode_base64(std::string_view text);

// Writes `bytes` to <documents>/<folder>/<file> (both sanitised), creating folders and replacing
// any existing file through platform::write_file_durably (a failed save leaves the previous file
// as it was). Returns the full path, or the French error text.
Result<std::filesystem::path> save_into_documents(const std::filesystem::path& documents, std::string_view folder_name,
                               std::string_view file_name, const std::vector<std::uint8_t>& bytes);

// Names Windows keeps for devices (CON, PRN, AUX, NUL, COM0–COM9, LPT0–LPT9), in any case and
// with any extension: writing to "NUL.pdf" reports success and keeps nothing, "COM1.csv" can hang.
bool is_reserved_device_name(std::string_view name);

// Saved files opened afterwards are documents only: never a script, a launcher or a program.
bool opens_after_saving(std::string_view file_name);

// Only HTTPS links of the messaging service's click-to-chat forms may leave the application, made
// of plain URL characters, with every "%" starting a percent-escape (cmd would expand %NAME%).
bool external_url_allowed(std::string_view url);
inline constexpr std::string_view kExternalUrlRefused =
    "Lien externe refusé : seuls les liens WhatsApp (https://wa.me/) peuvent être ouverts.";

}  // namespace norvane
