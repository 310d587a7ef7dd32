// Resource registration for every generated asset.
#pragma once

namespace pelangi::content {

// Generates every shared asset and registers it with Resources:
//   "UI/Panel", "UI/PanelBorder", "UI/Button", "UI/Circle", "UI/Ring", "UI/White",
//   "UI/Pill", "UI/Icons/<IconName>" (sprites), "UIThemeConfig" (the interface theme),
//   "UI/Gradient/Sky" and "UI/Stripes" (textures),
//   "Sounds/Click", "Sounds/Music", "Sounds/Engine", "Sounds/Footstep/0..3" (clips),
//   "Meshes/<Box|RoundedBox|Cylinder|Cone|Capsule|Sphere|Torus|Plane>",
//   "Characters/<index> <Name>" (templates and their thumbnail sprites).
// Safe to call again (assets are replaced). Logs how long generation took.
void RegisterAssets();

}  // namespace pelangi::content
