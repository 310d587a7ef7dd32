// What the room client accepts from a server (or from a peer the server relays), whatever it is
// sent: a hostile or broken server must not be able to stall the game or fill its memory. Each
// limit is well above what our room service ever sends (its own limits: PROTOCOL.md), so an
// honest server never meets one. What is over a limit is cut, skipped or dropped as said, and
// logged once per message.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/multiplayer.h"

namespace pelangi::client_limits {

inline constexpr size_t kMessageBytes = 1 << 20;  // a longer message is dropped unread
inline constexpr uint32_t kRoomsPerList = 1000;   // room list entries read from one message
inline constexpr int kPlayersPerRoom = 64;        // players kept in a room (the server's own cap)
inline constexpr size_t kRoomNameBytes = 256;     // a listed room with a longer name is skipped
inline constexpr size_t kNickBytes = 64;          // a longer nickname is cut (at a character)
inline constexpr size_t kNoticeBytes = 512;       // failure and farewell texts are cut
inline constexpr uint32_t kLobbyKeys = 64;        // property names shown in the lobby
inline constexpr size_t kPropertyBytes = 16384;   // one change, one listed room's or player's set
inline constexpr size_t kRoomPropertyBytes = 65536;  // everything a room holds, merged
inline constexpr int kCounter = 1000000000;       // players online and rooms, as shown

// The first maxBytes of text, never splitting a UTF-8 character.
std::string Cut(std::string text, size_t maxBytes);
// A count from the wire, within 0..max.
int Clamp(uint64_t value, int max);
// Merges changes into props unless the result would pass maxBytes encoded; false: left as it was.
bool MergeBounded(NetProperties& props, const NetProperties& changes, size_t maxBytes);

}  // namespace pelangi::client_limits
