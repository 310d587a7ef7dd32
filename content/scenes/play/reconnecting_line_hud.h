// The "Reconnecting…" pill of online play, top centre over the town (online/reconnecting_line.h).
#pragma once

namespace pelangi {
class Transform;
}

namespace pelangi::content {

void BuildReconnectingLine(Transform* canvas);

}  // namespace pelangi::content
