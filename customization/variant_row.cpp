/*
 * Puts a row's buttons into one of three states; each state sets all five buttons, with coin
 * following watch ad, so the result does not depend on the state before. isPreviewing is left
 * alone and has to be kept in step by the caller.
 */
#include "customization/variant_row.h"

#include "shell/menu_manager.h"

namespace pelangi {

void VariantRow::Show(const Ref<Button>& b, bool on) {
  if (b) b->gameObject()->SetActive(on);
}

void VariantRow::ShowLocked() {
  Show(tryButton, true);
  Show(watchAdButton, false);
  Show(coinButton, false);
  Show(cancelButton, false);
  Show(removeButton, false);
}
void VariantRow::ShowPreviewing() {
  Show(tryButton, false);
  Show(watchAdButton, true);
  Show(coinButton, true);
  Show(cancelButton, true);
  Show(removeButton, false);
}
void VariantRow::ShowUnlocked() {
  Show(tryButton, false);
  Show(watchAdButton, false);
  Show(coinButton, false);
  Show(cancelButton, false);
  Show(removeButton, true);
}

bool VariantRow::MenuSetupAds() {
  MenuManager* menu = MenuManager::Find();
  return menu ? menu->setupAds : false;
}

}  // namespace pelangi
