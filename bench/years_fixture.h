// Three years of a small hotel as the owner publishes it: 60 000 cash movements and 20 000 stays
// (bench/collab_years.cpp and the bench server's --years). One account, "bench", whose digests
// are given (the PIN's and, when not empty, the password's).
#pragma once

#include <algorithm>
#include <string>

#include "host/collab/state.h"

namespace bench {

using norvane::collab::Json;

// Left-pads the decimal form of `i` with zeros to 12 characters and leaves longer numbers as they
// are, because the `min` keeps the pad count from going negative; 42 gives "000000000042".
inline std::string padded(int i) {
  std::string n = std::to_string(i);
  return std::string(12 - std::min<std::size_t>(12, n.size()), '0') + n;
}

// Fields shared by every fixture row. `version_enregistrement` cycles from 1 to 4 with `i`, so `i`
// = 6 gives 3. Both timestamps and both flags are the same in every row.
inline Json envelope(const std::string& id, int i) {
  return Json{{"id", id},
              {"op_uuid", "op-" + id},
              {"version_enregistrement", 1 + i % 4},
              {"cree_le", "2024-03-01T10:00:00.000Z"},
              {"modifie_le", "2024-03-02T10:00:00.000Z"},
              {"est_exemple", false},
              {"est_formation", false}};
}

// The fixed prefix plus the 12-digit `padded(i)` gives each movement a distinct UUID-shaped id.
// Every fifth row (`i % 5 == 0`) is a "Sortie". The amount runs from 5000 to 24500 in steps of 500
// (`i` = 7 gives 8500). Every third row is paid by mobile money. Rooms cycle from 100 to 114.
inline Json movement(int i) {
  Json r = envelope("10000000-0000-4000-8000-" + padded(i), i);
  r.update(Json{{"date_mouvement", "12/03/2025"}, {"type_mouvement", i % 5 ? "Entrée" : "Sortie"}, {"montant", 5000 + i % 40 * 500},
                {"mode_paiement", i % 3 ? "Espèces" : "Mobile money"}, {"libelle", "Nuitée chambre " + std::to_string(100 + i % 15)},
                {"reference", "REC-" + std::to_string(i)}, {"operateur", "awa"}});
  return r;
}

// The prefix differs from the one movements use, so stay ids and movement ids never collide. The
// amount cycles from 25000 to 31000, so `i` = 10 gives 28000.
inline Json stay(int i) {
  Json r = envelope("20000000-0000-4000-8000-" + padded(i), i);
  r.update(Json{{"nom_client", "Client " + std::to_string(i)}, {"telephone", "+221 77 000 00 00"},
                {"numero_chambre", std::to_string(100 + i % 15)}, {"date_arrivee", "01/03/2025"}, {"date_depart", "03/03/2025"},
                {"type_sejour", "Nuitée"}, {"montant", 25000 + i % 7 * 1000}, {"statut", "Clôturé"}, {"observations", "RAS"}});
  return r;
}

// Builds the full published document in index order, from row 0 to row n−1 in each table. The
// account's digests and salt come straight from the arguments. Invitations and tombstones stay
// empty.
inline Json hotel(int movements, int stays, const std::string& pin = std::string(64, 'a'), const std::string& password = "",
           const std::string& salt = std::string(32, '0')) {
  Json cash = Json::array(), visits = Json::array();
  for (int i = 0; i < movements; ++i) cash.push_back(movement(i));
  for (int i = 0; i < stays; ++i) visits.push_back(stay(i));
  return Json{{"app_nom", "ORVELA Norvane"}, {"app_version", "1.0.1"}, {"identifiant_paquet", "com.orvela.norvane.bench"},
              {"structure", {{"nomOrganisme", "Hôtel du Fleuve"}, {"devise", "FCFA"}}},
              {"comptes", Json::array({{{"id", "c-bench"}, {"identifiant", "bench"}, {"role", "gestionnaire"}, {"actif", true},
                                        {"pin_hash_hex", pin}, {"mot_de_passe_hash_hex", password}, {"sel_hex", salt}}})},
              {"invitations", Json::array()},
              {"tables", {{"caisse_reception", cash}, {"sejours_passages", visits}}},
              {"tombstones", Json::array()}};
}

}  // namespace bench
