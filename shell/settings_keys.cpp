/*
 * Builds the text of the stored-settings keys from a prefix and indices; changing a format makes
 * values saved under the old key unreachable.
 */
#include "shell/settings_keys.h"

#include "platform/engine.h"

namespace pelangi::keys {

std::string Character(int index) { return "Character" + std::to_string(index); }
std::string CharacterDR(int index) { return "CharacterDR" + std::to_string(index); }
// Variant comes before vehicle: "Winch", 2, 5 gives "Winch_v2_5", so swapping the two integers
// names a different unlock.
std::string PartUnlock(std::string_view partKey, int variant, int vehicleId) {
  return Format("{0}_v{1}_{2}", partKey, variant, vehicleId);
}
// Holds no variant in the key, so each part has one selection per vehicle: "Winch_Selected_5".
std::string PartSelected(std::string_view partKey, int vehicleId) {
  return Format("{0}_Selected_{1}", partKey, vehicleId);
}
std::string Unlock(std::string_view prefix, int index) { return Format("{0}_v{1}", prefix, index); }
// For "Frame" this yields the same text as kFrameSelected, so the two must change together.
std::string Selected(std::string_view prefix) { return std::string(prefix) + "_Selected"; }
std::string Dance(int index) { return Format("Animation_v{0}", index); }
std::string Card(int index) { return Unlock("Card", index); }
std::string Frame(int index) { return Unlock("Frame", index); }
std::string LiveryReady(int vehicleId) { return "LiveryReady" + std::to_string(vehicleId); }
std::string Livery(int vehicleId) { return "Livery" + std::to_string(vehicleId); }
std::string RimsColor(int vehicleId) { return "RimsColor" + std::to_string(vehicleId); }
std::string ModelRims(int vehicleId) { return "ModelRims" + std::to_string(vehicleId); }

}  // namespace pelangi::keys
