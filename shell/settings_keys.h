// Every stored-settings key the game uses, built in one place so no other file spells a format.
// Unlock keys hold 3 for "unlocked"; selection keys hold a variant index, -1 for none.
#pragma once
#include <array>
#include <string>
#include <string_view>

namespace pelangi::keys {

inline constexpr int kUnlocked = 3;  // the value of an unlock key that means "owned"

// The eleven vehicle body-kit parts, in their fixed order.
inline constexpr std::array<std::string_view, 11> kPartKeys = {
    "FootStep", "FrontBumper", "Ladder",     "MudGuard",  "RearBumper", "RoofRack",
    "SkidGuard", "Snorkel",    "SpareTire", "TopRollBar", "Winch"};

inline constexpr const char* kCharacterID = "CharacterID";  // int: the character played
inline constexpr const char* kGameType = "GameType";        // string: "Offline" / "Online"
inline constexpr const char* kOffline = "Offline";
inline constexpr const char* kOnline = "Online";
inline constexpr const char* kUsername = "Username";        // string: display name
inline constexpr const char* kUserID = "UserID";            // string: backend player id
inline constexpr const char* kVehicleID = "VehicleID";      // int: vehicle id of the part rows
inline constexpr const char* kController = "Controller";    // string: "Steer", "Arrow", "Tilt"
inline constexpr const char* kFarClip = "farClip";          // float: play camera far distance
// The settings screen's own values (absent: the default in brackets).
inline constexpr const char* kSoundVolume = "SoundVolume";  // float 0..1: every sound [1]
inline constexpr const char* kMusicVolume = "MusicVolume";  // float 0..1: the music [1]
inline constexpr const char* kRenderScale = "RenderScale";  // float: share of the screen's pixels drawn [1]
inline constexpr const char* kShadows = "Shadows";          // int: 1 on, 0 off [1]
inline constexpr const char* kAntiAliasing = "AntiAliasing";  // string: off, filter, msaa2, msaa4 [off]
inline constexpr const char* kFrameSelected = "Frame_Selected";  // int: frame in use, -1 none
// The town's first-time tips (camera_hud/first_tips.h): 1 = done or dismissed, absent = show.
inline constexpr const char* kTipWalkDone = "TipWalkDone";          // int: walked with the stick
inline constexpr const char* kTipTurnDone = "TipTurnDone";          // int: turned the view
inline constexpr const char* kTipVehiclesDone = "TipVehiclesDone";  // int: opened the vehicle panel
inline constexpr const char* kTipRideDone = "TipRideDone";          // int: got into a vehicle
inline constexpr const char* kCoins = "Coins";  // int: coins earned in the town's jobs [0]
inline constexpr const char* kRaceBest = "RaceBest";  // int: best time round the race route, ms [none]

std::string Character(int index);     // "Character" + index: 3 = unlocked
std::string CharacterDR(int index);   // "CharacterDR" + index: unlocked when paging forward
std::string PartUnlock(std::string_view partKey, int variant, int vehicleId);  // "{0}_v{1}_{2}"
std::string PartSelected(std::string_view partKey, int vehicleId);  // "{0}_Selected_{1}"
std::string Unlock(std::string_view prefix, int index);            // "{0}_v{1}"
std::string Selected(std::string_view prefix);                     // prefix + "_Selected"
std::string Dance(int index);   // "Animation_v{0}", from 1
std::string Card(int index);    // "Card_v{0}", from 0
std::string Frame(int index);   // "Frame_v{0}"
std::string LiveryReady(int vehicleId);  // int: confirmed ready-made livery
std::string Livery(int vehicleId);       // string: path of a livery image file
std::string RimsColor(int vehicleId);    // string: "#7C7C7C"
std::string ModelRims(int vehicleId);    // int: rim model index

}  // namespace pelangi::keys
