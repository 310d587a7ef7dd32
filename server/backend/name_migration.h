// Giving held display names the keys of the current name rules, once, when the service starts on a
// database whose keys were made by older rules (the version is kept in the database).
#pragma once
#include <string>
#include <vector>

namespace pelangi::backend {

struct HeldName {
  std::string playerId, titleId, displayName;
};

struct NameKey {
  std::string playerId, key;
};

// The key of each held name, oldest account first. Where two accounts of a title already hold
// names with one skeleton, the oldest keeps the plain skeleton (so nobody new can take it) and each
// later one keeps its name under a key of its own, the skeleton with '#' and its player id ('#'
// never occurs in a name): nobody loses a name. *shared counts those later ones.
std::vector<NameKey> SkeletonKeys(const std::vector<HeldName>& oldestFirst, int* shared);

}  // namespace pelangi::backend
