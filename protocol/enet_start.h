// ENet needs one process-wide start-up before any host is made. Every user of the protocol (the
// game's client, the room service, the tools) calls this; only the first call starts it.
#pragma once

namespace pelangi::wire {

bool StartEnet();  // false when the library could not start (then nothing networked works)

}  // namespace pelangi::wire
