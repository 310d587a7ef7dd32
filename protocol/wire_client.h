// A bare protocol client of the room service: one ENet connection that sends hand-built
// messages and keeps what arrives, without the engine. The tests use it as the other players
// (and as a misbehaving one); operators can use it to poke a server.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocol/link_crypto.h"
#include "protocol/stream_record.h"
#include "protocol/wire.h"

struct _ENetHost;
struct _ENetPeer;

namespace pelangi::wire {

class WireClient {
 public:
  struct Message {
    Msg type;
    std::vector<uint8_t> bytes;  // the whole message, type byte included
    Reader reader() const { return Reader(bytes.data() + 1, bytes.size() - 1); }
  };

  WireClient();
  ~WireClient();
  WireClient(const WireClient&) = delete;
  WireClient& operator=(const WireClient&) = delete;

  // Connects and, unless appId is null, says hello and waits for the welcome.
  bool Connect(const std::string& host, uint16_t port, const std::string& nick,
               const char* appId = "", const char* appVersion = "", double timeoutSeconds = 5);
  void Close();
  std::string sourceHost;  // connect from this local address (e.g. 127.0.0.2); empty: any
  std::vector<uint8_t> token;  // the connect token the Hello carries; empty: a guest
  // The connection's keys that go with the token: with a token, everything after the Hello
  // travels sealed with them (protocol/link_crypto.h).
  connect::Key clientToServer{}, serverToClient{};
  std::vector<uint8_t> lastSent;  // the last message as it went out (sealed when the link is)
  // Sends bytes exactly as given, unsealed (tests: replayed and altered messages).
  void SendUnsealed(uint8_t channel, const std::vector<uint8_t>& bytes);
  bool connected() const { return peer_ != nullptr; }
  bool disconnected() const { return disconnected_; }
  uint32_t disconnectData() const { return disconnectData_; }

  void Send(Writer& w);
  void SendBytes(const std::vector<uint8_t>& bytes);  // Stream messages go unsequenced
  void Poll(int milliseconds = 0);                    // services the connection, filling the inbox
  // Waits for the first message of a type (taking it out of the inbox), or for a disconnect.
  std::optional<Message> WaitFor(Msg type, double timeoutSeconds = 3);
  std::vector<Message> Take(Msg type);  // every kept message of that type
  std::vector<Message> inbox;

  // Shorthands for the usual operations; the Await forms wait for the Joined answer.
  void JoinLobby();
  void CreateRoom(const std::string& name, int maxPlayers = 16, const std::string& password = "",
                  const NetProperties& props = {}, const std::vector<std::string>& lobbyKeys = {},
                  bool open = true, bool visible = true, int ttlMs = 0);
  void JoinRoom(const std::string& name, const std::string& password = "");
  void LeaveRoom(bool inactive = false);
  // From a Joined answer: our actor number and the first granted view id.
  int actor = 0, master = 0, nextViewId = 0;
  bool ReadJoined(const Message& m);
  // Waits for Joined; a Redirect on the way is followed (connect there, ask again).
  bool AwaitJoined(double timeoutSeconds = 3);
  std::string redirectedTo;  // the worker the last redirect named
  std::string address() const { return address_; }  // where it is connected
  void SetTimeout(int minimumMs, int maximumMs);    // how soon a silent server counts as gone
  int Instantiate(const std::string& templateName, bool roomObject = false,
                  const std::vector<NetValue>& data = {},
                  OwnershipOption option = OwnershipOption::Fixed);
  void Rpc(int viewId, const std::string& method, RpcTarget target,
           const std::vector<NetValue>& args);
  // One compact record; the view's layout is announced first when it is new or has changed.
  void Stream(int viewId, uint8_t seq, const std::vector<NetValue>& values);
  // The records of a Stream message, read with the layouts the server relayed (kept as they
  // arrive). False when one cannot be read.
  struct StreamRecord {
    int sender = 0, viewId = 0;
    uint8_t seq = 0;
    std::vector<NetValue> values;
  };
  bool ReadStream(const Message& m, std::vector<StreamRecord>& out) const;
  void Destroy(int viewId);

 private:
  struct LayoutState {
    Layout tags;
    uint8_t nr = 0;
    int by = 0;  // heard: the announcing actor, the sender of the view's records
  };
  std::map<int, LayoutState> sentLayouts_, heardLayouts_;
  std::vector<uint8_t> roomRequest_;  // the last CreateRoom or JoinRoom, repeated after a redirect
  std::string nick_, appId_, appVersion_, address_;
  _ENetHost* host_ = nullptr;
  _ENetPeer* peer_ = nullptr;
  std::unique_ptr<connect::LinkCrypto> link_;
  bool welcomed_ = false;
  bool disconnected_ = false;
  uint32_t disconnectData_ = 0;
};

}  // namespace pelangi::wire
