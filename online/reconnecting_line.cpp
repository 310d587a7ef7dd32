/*
 * Polls the connection state each frame and switches the line only when it differs.
 */
#include "online/reconnecting_line.h"

#include "platform/multiplayer.h"

namespace pelangi {

void ReconnectingLine::OnFrame() {
  if (!line) return;
  const bool away = Network::IsReconnecting();
  if (line->activeSelf() != away) line->SetActive(away);
}

}  // namespace pelangi
