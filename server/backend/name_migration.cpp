/*
 * Makes the keys in one pass without touching the database; the caller's order alone decides who
 * keeps a plain skeleton.
 */
#include "server/backend/name_migration.h"

#include <set>
#include <utility>

#include "server/backend/name_rules.h"

namespace pelangi::backend {

std::vector<NameKey> SkeletonKeys(const std::vector<HeldName>& oldestFirst, int* shared) {
  std::vector<NameKey> out;
  out.reserve(oldestFirst.size());
  std::set<std::pair<std::string, std::string>> held;  // (title, skeleton)
  int later = 0;
  for (const HeldName& h : oldestFirst) {
    std::string key = NameSkeleton(h.displayName);
    // The set holds plain skeletons only, so a third holder clashes too: p1, p2, p3 sharing "ana"
    // get "ana", "ana#p2", "ana#p3".
    if (!held.emplace(h.titleId, key).second) {
      key += "#" + h.playerId;
      ++later;
    }
    out.push_back({h.playerId, std::move(key)});
  }
  if (shared) *shared = later;
  return out;
}

}  // namespace pelangi::backend
