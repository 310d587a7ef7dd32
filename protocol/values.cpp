/*
 * Gives the fixed names of a value's type and of a disconnect cause. Both functions return string
 * literals, so the caller may keep the pointer and must not free it.
 */
#include "protocol/values.h"

namespace pelangi {

const char* NetValueTypeName(const NetValue& v) {
  // In the order of NetValue's alternatives, as the index picks the name: an int32_t has index 2.
  // A new alternative needs its name here too.
  static const char* names[] = {"null",   "bool",   "int32", "int64", "float",
                                "double", "string", "vec3",  "quat",  "bytes"};
  return names[v.index()];
}

const char* ToString(DisconnectCause c) {
  switch (c) {
    case DisconnectCause::None:
      return "None";
    case DisconnectCause::DisconnectByClientLogic:
      return "DisconnectByClientLogic";
    case DisconnectCause::DisconnectByServerLogic:
      return "DisconnectByServerLogic";
    case DisconnectCause::ExceptionOnConnect:
      return "ExceptionOnConnect";
    case DisconnectCause::ServerTimeout:
      return "ServerTimeout";
    case DisconnectCause::InvalidAppId:
      return "InvalidAppId";
    case DisconnectCause::InvalidVersion:
      return "InvalidVersion";
    case DisconnectCause::ProtocolMismatch:
      return "ProtocolMismatch";
    case DisconnectCause::MalformedMessage:
      return "MalformedMessage";
    case DisconnectCause::MessageTooLarge:
      return "MessageTooLarge";
    case DisconnectCause::RateLimited:
      return "RateLimited";
    case DisconnectCause::ServerFull:
      return "ServerFull";
    case DisconnectCause::NotAdmitted:
      return "NotAdmitted";
  }
  // Reached by a number outside the enumerators, which a cast from an integer can give.
  return "Unknown";
}

}  // namespace pelangi
