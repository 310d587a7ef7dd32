/*
 * Holds one process-wide callback for drawing and one for finding widgets, each replaced by its
 * setter; until one is set, collecting leaves the list untouched and finding returns false.
 */
#include "platform/engine/ui/ui_bridge.h"

#include <utility>

namespace pelangi {
namespace {
UiBridge::DrawSource g_drawSource;
UiBridge::PressFinder g_pressFinder;
}  // namespace

void UiBridge::SetDrawSource(DrawSource s) { g_drawSource = std::move(s); }
void UiBridge::CollectDrawLists(std::vector<const UiDrawList*>& out) {
  if (g_drawSource) g_drawSource(out);
}
void UiBridge::SetPressFinder(PressFinder f) { g_pressFinder = std::move(f); }
bool UiBridge::FindPressTarget(std::string_view name, glm::vec2& pos) {
  return g_pressFinder && g_pressFinder(name, pos);
}

}  // namespace pelangi
