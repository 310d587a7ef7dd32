/*
 * Keeps shared assets in one process-wide map from path to a short list with one entry per type.
 * The typed templates in the header erase the type on the way in and cast back on the way out,
 * relying on the type_index match made here. Folder listing scans the map by prefix and then sorts
 * naturally. The map has no lock.
 */
#include "platform/engine/resources.h"

#include <algorithm>
#include <map>

#include "platform/engine/log.h"

namespace pelangi {
namespace {
struct Entry {
  std::type_index type;
  std::shared_ptr<void> asset;
};
std::map<std::string, std::vector<Entry>>& Registry() {
  static std::map<std::string, std::vector<Entry>> r;
  return r;
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

bool NaturalLess(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      size_t i0 = i, j0 = j;
      while (i < a.size() && IsDigit(a[i])) ++i;
      while (j < b.size() && IsDigit(b[j])) ++j;
      std::string_view na = a.substr(i0, i - i0), nb = b.substr(j0, j - j0);
      while (na.size() > 1 && na[0] == '0') na.remove_prefix(1);
      while (nb.size() > 1 && nb[0] == '0') nb.remove_prefix(1);
      // With leading zeros gone, the longer run is the larger number and equal lengths compare as
      // text: "9" comes before "10" by length. Nothing is parsed, so long runs cannot overflow.
      if (na.size() != nb.size()) return na.size() < nb.size();
      if (na != nb) return na < nb;
      if (i - i0 != j - j0) return (i - i0) < (j - j0);  // "01" after "1": stable and total
      continue;
    }
    if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
    ++i;
    ++j;
  }
  // Equal strings give false here, as std::sort requires of its comparison.
  return (a.size() - i) < (b.size() - j);
}

// Registering the same path and type again replaces the asset in place; holders of the old pointer
// keep it alive.
void Resources::RegisterRaw(const std::string& path, std::type_index type,
                            std::shared_ptr<void> asset) {
  auto& entries = Registry()[path];
  for (auto& e : entries)
    if (e.type == type) {
      e.asset = std::move(asset);
      return;
    }
  entries.push_back(Entry{type, std::move(asset)});
}

std::shared_ptr<void> Resources::LoadRaw(const std::string& path, std::type_index type) {
  auto it = Registry().find(path);
  if (it == Registry().end()) return nullptr;
  for (auto& e : it->second)
    if (e.type == type) return e.asset;
  return nullptr;
}

std::vector<std::string> Resources::ListRaw(const std::string& folder, std::type_index type) {
  // The added slash keeps "Card" from matching "Cards/1"; an empty folder lists the paths without
  // a slash.
  std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  std::vector<std::string> names;
  for (auto it = Registry().lower_bound(prefix); it != Registry().end(); ++it) {
    const std::string& path = it->first;
    // Paths sharing a prefix are adjacent in the ordered map, so the first mismatch ends the scan.
    if (path.compare(0, prefix.size(), prefix) != 0) break;
    std::string_view rest = std::string_view(path).substr(prefix.size());
    if (rest.empty() || rest.find('/') != std::string_view::npos) continue;
    for (auto& e : it->second)
      if (e.type == type) names.push_back(path);
  }
  std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
    return NaturalLess(std::string_view(a).substr(prefix.size()),
                       std::string_view(b).substr(prefix.size()));
  });
  return names;
}

std::vector<std::shared_ptr<void>> Resources::LoadAllRaw(const std::string& folder,
                                                         std::type_index type) {
  std::vector<std::shared_ptr<void>> out;
  for (auto& path : ListRaw(folder, type)) out.push_back(LoadRaw(path, type));
  return out;
}

// Drops the path's assets of every type at once.
void Resources::Unregister(const std::string& path) { Registry().erase(path); }
void Resources::Clear() { Registry().clear(); }

}  // namespace pelangi
