// Sealed links: the messages of a player admitted on a connect token go sealed both ways with
// the keys of its token (protocol/link_crypto.h). Guests' links stay plain.
#include "server/rooms/room_server_internal.h"

namespace pelangi::rooms {

namespace {
constexpr int kMaxForged = 16;  // messages that do not open before the sender is dropped
}

ENetPacket* RoomServer::Impl::MakePacket(Client& c, uint8_t channel, const uint8_t* data,
                                         size_t size, uint32_t flags) {
  // One the network layer would refuse goes unsealed, so that the link's count stays in step
  // (it is refused and logged by the caller either way).
  if (!c.link || size + connect::LinkCrypto::kStreamOverhead > host->maximumPacketSize)
    return enet_packet_create(data, size, flags);
  std::vector<uint8_t> sealed;
  c.link->Seal(channel, data, size, sealed);
  return enet_packet_create(sealed.data(), sealed.size(), flags);
}

int RoomServer::Impl::SendShared(Client& c, uint8_t channel, ENetPacket* p) {
  int result;
  if (!c.link) {
    result = enet_peer_send(c.peer, channel, p);
  } else {
    ENetPacket* q = MakePacket(c, channel, p->data, p->dataLength, p->flags);
    result = enet_peer_send(c.peer, channel, q);
    if (result < 0) enet_packet_destroy(q);
  }
  if (result >= 0 && channel == wire::kChannelReliable) ++c.sent;  // seats.cpp counts on it
  return result;
}

bool RoomServer::Impl::OpenReceived(Client& c, uint8_t channel, ENetPacket* packet,
                                    std::vector<uint8_t>& plain) {
  auto got = c.link->Open(channel, packet->data, packet->dataLength, plain);
  if (got == connect::LinkCrypto::Opened::Ok) return true;
  {
    std::lock_guard<std::mutex> l(statsMu);
    ++st.datagramsRefused;
  }
  LogRefusal(c,
             std::string(got == connect::LinkCrypto::Opened::Replayed ? "a replayed"
                                                                       : "a forged or altered") +
                 " message on channel " + std::to_string(channel),
             true);
  if (++c.forged > kMaxForged)
    Drop(c, DisconnectCause::MalformedMessage,
         "more than " + std::to_string(kMaxForged) + " messages that did not open");
  return false;
}

}  // namespace pelangi::rooms
