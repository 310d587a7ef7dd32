// What the room service's messages carry, shared by the game's client, the server and the tools:
// the value type of calls, streams and properties, and the codes both sides must agree on.
// Nothing here knows the engine.
#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace pelangi {

using NetBytes = std::vector<uint8_t>;
// The index of each alternative is part of the wire format (see protocol/PROTOCOL.md).
using NetValue = std::variant<std::monostate, bool, int32_t, int64_t, float, double, std::string,
                              glm::vec3, glm::quat, NetBytes>;
using NetProperties = std::map<std::string, NetValue>;  // a null value removes the key
const char* NetValueTypeName(const NetValue& v);        // "int32", "string", ...

// Why a connection ended. The server sends the value as ENet disconnect data.
enum class DisconnectCause {
  None,
  DisconnectByClientLogic,  // Disconnect() was called
  DisconnectByServerLogic,  // the server closed the connection (it is stopping, or for a reason it
                            // logged)
  ExceptionOnConnect,       // the server could not be reached or the address is invalid
  ServerTimeout,            // the connection was lost
  InvalidAppId,             // the server serves another application
  InvalidVersion,           // the server wants another application version
  ProtocolMismatch,         // the server speaks another wire-format version
  MalformedMessage,         // the server could not read a message of ours
  MessageTooLarge,
  RateLimited,
  ServerFull,
  NotAdmitted,  // no valid connect token from the account service (and no guests admitted)
};
const char* ToString(DisconnectCause c);  // the enumerator's name, e.g. "ServerFull"

// Codes of a failed room creation or join.
namespace ErrorCode {
inline constexpr int InvalidOperation = -2;    // not possible in the current state
inline constexpr int InvalidArgument = 32750;  // name or properties over the server's limits
inline constexpr int WrongPassword = 32751;    // the room is protected and the password differs
inline constexpr int MaxRoomsReached = 32752;  // the server holds as many rooms as it may
inline constexpr int GameDoesNotExist = 32758;
inline constexpr int TooManyAttempts = 32761;  // wrong passwords came too fast: wait, then again
inline constexpr int GameClosed = 32764;
inline constexpr int GameFull = 32765;
inline constexpr int GameIdAlreadyExists = 32766;
}  // namespace ErrorCode

enum class RpcTarget { All, Others, MasterClient, AllBuffered, OthersBuffered };
enum class OwnershipOption { Fixed, Takeover, Request };

// View ids below this belong to views placed with a scene; the server grants the rest in blocks.
inline constexpr int kFirstDynamicViewId = 1000;

}  // namespace pelangi
