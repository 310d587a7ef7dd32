// The four rewarded unlock gateways, each on its own surviving object with its own not-ready
// modal (the modal must outlive the scene that first built it).
#pragma once

namespace pelangi::content {

// Creates the gateways; in a later menu scene the copies destroy themselves.
void BuildRewardedGateways();

}  // namespace pelangi::content
