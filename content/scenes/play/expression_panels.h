// The play scene's dance and card panels and the fixed dance buttons, added to the control
// panel through the play scene's HUD builders.
//
//   animationPanel > Content > DanceGrid   PlayDancing_<n> for each owned dance n (1..30)
//   cardPanel > Content > CardGrid         PlayCard_<i> for each owned card i (labelled i + 1)
//   ControlCharacter > QuickDances         "Animation (1)".."Animation (3)", the owned ones
#pragma once

namespace pelangi::content {

struct PlayHud;

void BuildExpressionPanels(PlayHud& hud);
// Adds BuildExpressionPanels to the play scene's HUD builders; once per process.
void RegisterExpressionPanels();

}  // namespace pelangi::content
