#include "tests/host/collab/fixtures.h"

#include <random>

namespace norvane::testing {

std::string hex64(const std::string& pair) {
  std::string out;
  for (int i = 0; i < 32; ++i) out += pair;
  return out;
}

TempDir::TempDir() {
  std::random_device rd;
  path_ = std::filesystem::temp_directory_path() / ("norvane-collab-test-" + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

Json hotel_snapshot(std::uint64_t now) {
  auto account = [](std::string id, std::string identifiant, std::string role, std::string pin, std::string password) {
    Json a{{"id", id},         {"identifiant", identifiant}, {"nom_complet", "Nom " + identifiant},
           {"role", role},     {"actif", true},              {"premier_acces", false},
           {"sel_hex", hex64("5a").substr(0, 32)}, {"pin_hash_hex", pin}, {"cree_le", "2026-01-02T03:04:05.000Z"}};
    if (!password.empty()) a["mot_de_passe_hash_hex"] = password;
    return a;
  };
  Json comptes = Json::array({
      account("c-owner", "proprietaire", "proprietaire", kOwnerPin, ""),
      account("c-awa", "awa", "gestionnaire", kAwaPin, kAwaPassword),
      account("c-koffi", "Koffi", "operateur", kKoffiPin, kKoffiPassword),
      account("c-reader", "lecteur1", "lecteur", kReaderPin, ""),
      account("c-new", "nouveau", "operateur", kNewPin, hex64("99")),
      account("c-old", "ancien", "operateur", hex64("88"), ""),
  });
  comptes[4]["premier_acces"] = true;
  comptes[5]["actif"] = false;
  auto invitation = [&](std::string code, std::string compte, std::string identifiant, std::int64_t expires, std::string statut) {
    return Json{{"code", code}, {"collaborateur_id", compte}, {"identifiant", identifiant},
                {"expire_le_ms", expires}, {"statut", statut}};
  };
  const auto later = static_cast<std::int64_t>(now + 900'000);
  Json invitations = Json::array({
      invitation("111111", "c-koffi", "koffi", later, "active"),
      invitation("222222", "c-koffi", "koffi", static_cast<std::int64_t>(now) - 1, "active"),
      invitation("333333", "c-koffi", "koffi", later, "consommee"),
      invitation("444444", "c-koffi", "koffi", later, "annulee"),
      invitation("555555", "c-gone", "personne", later, "active"),
      invitation("666666", "c-old", "ancien", later, "active"),
      invitation("777777", "c-koffi", "koffi", later, "active"),
      invitation("777777", "c-awa", "awa", later, "active"),
  });
  Json stay{{"id", "s1"},          {"op_uuid", "op-s1"},  {"version_enregistrement", 3},
            {"cree_le", "2026-03-01T10:00:00.000Z"}, {"modifie_le", "2026-03-02T10:00:00.000Z"},
            {"est_exemple", false}, {"est_formation", false}, {"nom_client", "Diallo"}};
  return Json{{"app_nom", "ORVELA Norvane"},
              {"app_version", "1.0.1"},
              {"identifiant_paquet", "com.orvela.norvane"},
              {"structure", {{"nomOrganisme", "Hôtel du Fleuve"}, {"devise", "FCFA"}}},
              {"comptes", comptes},
              {"invitations", invitations},
              {"tables", {{"sejours_passages", Json::array({stay})}, {"chambres_hotel", Json::array()}}},
              {"tombstones", Json::array()}};
}

Json login_body(const std::string& identifiant, const std::string& pin, const std::string& password) {
  Json body{{"identifiant", identifiant}, {"pin_hash_hex", pin}, {"device_label", "Téléphone réception"}};
  if (!password.empty()) body["mot_de_passe_hash_hex"] = password;
  return body;
}

Json body_of(const collab::Outcome& outcome) { return Json::parse(outcome.body); }

}  // namespace norvane::testing
