// The room service's wire format, shared by the client library, the server and the tools.
// PROTOCOL.md beside this file describes every message; this file is its code.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/values.h"

namespace pelangi::wire {

// Version 5: floats of 0, 1 and -1 in two bits of a record, relayed records without the sender
// (the layout's announcer). Version 4: kept seats (RejoinRoom, Rejoined, Seat, PlayerBack) and the
// number a buffered call's relay ends with. Version 3: the connect token in Hello, the admitted
// name in Welcome, guests marked in the player lists. Hello's first four fields and Bye keep one
// layout in every version, so that any two versions can tell each other why not.
inline constexpr uint16_t kProtocolVersion = 5;
inline constexpr uint8_t kChannelReliable = 0;  // control, calls, instantiation: reliable, ordered
inline constexpr uint8_t kChannelStream = 1;    // state streams: unsequenced, latest wins
inline constexpr uint8_t kChannelCount = 2;

enum class Msg : uint8_t {
  // client -> server
  Hello = 1,
  SetNickname = 2,
  JoinLobby = 3,
  LeaveLobby = 4,
  CreateRoom = 5,
  JoinRoom = 6,
  LeaveRoom = 7,
  SetRoomProps = 8,
  SetPlayerProps = 9,
  SetRoomFlags = 10,
  RequestViewIds = 11,
  SetOwnershipOption = 12,
  RequestOwnership = 13,
  TransferOwnership = 14,
  RejoinRoom = 15,
  // both directions (the server stamps the sender)
  Instantiate = 20,
  Destroy = 21,
  Rpc = 22,
  Stream = 23,
  StreamLayout = 24,
  // server -> client
  Welcome = 40,
  Bye = 41,
  AppStats = 42,
  LobbyJoined = 43,
  LobbyLeft = 44,
  RoomList = 45,
  OpFailed = 46,
  Joined = 47,
  LeftRoom = 48,
  PlayerJoined = 49,
  PlayerLeft = 50,
  MasterChanged = 51,
  RoomProps = 52,
  PlayerProps = 53,
  RoomFlags = 54,
  PlayerNick = 55,
  ViewIds = 56,
  OwnerChanged = 57,
  OwnershipRequest = 58,
  Refused = 59,
  Redirect = 60,
  Rejoined = 61,
  Seat = 62,
  PlayerBack = 63,
};

// The secret a player's seat is claimed back with after its connection drops (Seat, RejoinRoom).
inline constexpr size_t kSeatKeyBytes = 16;

// Room flag bits (CreateRoom, Joined, RoomFlags, RoomList entries).
inline constexpr uint8_t kFlagOpen = 1, kFlagVisible = 2, kFlagRemoved = 4, kFlagProtected = 8;
// Instantiate flag bits; bits 4-5 carry the ownership option.
inline constexpr uint8_t kInstRoomObject = 1;
// Operations named by OpFailed and Refused.
enum class Op : uint8_t {
  CreateRoom = 1,
  JoinRoom = 2,
  Stream = 3,
  Destroy = 4,
  Ownership = 5,
  Rpc = 6,
  Instantiate = 7,
  Properties = 8,
  RateLimit = 9,
  Other = 10,
  Rejoin = 11
};

// Value tags. Booleans carry their value in the tag.
enum class Tag : uint8_t {
  Null = 0,
  False = 1,
  True = 2,
  Int32 = 3,
  Int64 = 4,
  Float = 5,
  Double = 6,
  String = 7,
  Vec3 = 8,
  Quat = 9,
  Bytes = 10
};

class Writer {
 public:
  explicit Writer(Msg type) { buf_.push_back(uint8_t(type)); }
  Writer() = default;
  void U8(uint8_t v) { buf_.push_back(v); }
  void U16(uint16_t v) { Raw(&v, 2); }
  void I32(int32_t v) { Raw(&v, 4); }
  void U32(uint32_t v) { Raw(&v, 4); }
  void I64(int64_t v) { Raw(&v, 8); }
  void F32(float v) { Raw(&v, 4); }
  void F64(double v) { Raw(&v, 8); }
  void VarU(uint64_t v) {
    while (v >= 0x80) {
      buf_.push_back(uint8_t(v) | 0x80);
      v >>= 7;
    }
    buf_.push_back(uint8_t(v));
  }
  void VarI(int64_t v) { VarU((uint64_t(v) << 1) ^ uint64_t(v >> 63)); }
  void Str(std::string_view s) {
    VarU(s.size());
    Raw(s.data(), s.size());
  }
  void Vec3(const glm::vec3& v) { F32(v.x), F32(v.y), F32(v.z); }
  void Quat(const glm::quat& q) { F32(q.x), F32(q.y), F32(q.z), F32(q.w); }
  void Value(const NetValue& v);
  void Values(const std::vector<NetValue>& vs);  // count, then each
  void Props(const NetProperties& p);            // count, then key and value pairs
  void Raw(const void* p, size_t n) {
    auto* b = static_cast<const uint8_t*>(p);
    buf_.insert(buf_.end(), b, b + n);
  }
  std::vector<uint8_t>& bytes() { return buf_; }
  const std::vector<uint8_t>& bytes() const { return buf_; }
  size_t size() const { return buf_.size(); }

 private:
  std::vector<uint8_t> buf_;
};

// Reads with bounds checks; any fault sets failed() and every later read gives zero values.
class Reader {
 public:
  Reader(const uint8_t* p, size_t n) : p_(p), end_(p + n) {}
  bool failed() const { return failed_; }
  bool atEnd() const { return p_ == end_; }
  size_t remaining() const { return size_t(end_ - p_); }
  const uint8_t* cursor() const { return p_; }
  void Fail() { failed_ = true, p_ = end_; }
  void SkipRest() { p_ = end_; }  // what is left cannot be read, and that is not a fault
  uint8_t U8() { return Fixed<uint8_t>(); }
  uint16_t U16() { return Fixed<uint16_t>(); }
  int32_t I32() { return Fixed<int32_t>(); }
  uint32_t U32() { return Fixed<uint32_t>(); }
  int64_t I64() { return Fixed<int64_t>(); }
  float F32() { return Fixed<float>(); }
  double F64() { return Fixed<double>(); }
  uint64_t VarU();
  int64_t VarI() {
    uint64_t u = VarU();
    return int64_t(u >> 1) ^ -int64_t(u & 1);
  }
  // A varint that must fit in [0, max]; otherwise the read fails.
  uint32_t Count(uint32_t max);
  std::string Str(size_t maxLen);
  glm::vec3 Vec3() {
    float x = F32(), y = F32(), z = F32();
    return {x, y, z};
  }
  glm::quat Quat() {
    float x = F32(), y = F32(), z = F32(), w = F32();
    return glm::quat(w, x, y, z);
  }
  bool Value(NetValue& out, size_t maxLen);
  bool SkipValue(size_t maxLen);
  bool Values(std::vector<NetValue>& out, uint32_t maxCount, size_t maxLen);
  bool Props(NetProperties& out, uint32_t maxCount, size_t maxLen);

 private:
  template <class T>
  T Fixed() {
    T v{};
    if (remaining() < sizeof(T)) {
      Fail();
      return v;
    }
    std::memcpy(&v, p_, sizeof(T));
    p_ += sizeof(T);
    return v;
  }
  const uint8_t* p_;
  const uint8_t* end_;
  bool failed_ = false;
};

// Encoded size of properties, the measure of the server's property limit.
size_t EncodedSize(const NetProperties& p);

// "HOST:PORT" -> parts; false for anything else (port 1-65535, or 0 when allowZeroPort).
bool ParseHostPort(const std::string& text, std::string& host, uint16_t& port,
                   bool allowZeroPort = false);

}  // namespace pelangi::wire
