// The pass the game carries to a room service, made from the connect token its account service
// gave for it (whose keys the account client has checked to be 32 bytes each).
#pragma once
#include <algorithm>
#include <utility>

#include "platform/backend.h"
#include "platform/multiplayer.h"

namespace pelangi {

inline Network::ConnectPass ConnectPassFrom(const backend_client::ConnectToken& t) {
  Network::ConnectPass pass;
  pass.token = t.token;
  std::copy(t.clientToServerKey.begin(), t.clientToServerKey.end(), pass.clientToServer.begin());
  std::copy(t.serverToClientKey.begin(), t.serverToClientKey.end(), pass.serverToClient.begin());
  return pass;
}

}  // namespace pelangi
