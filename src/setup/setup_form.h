#pragma once
// Stage: the setup screen and its ten questions, ending in SaveConfig.
namespace verla {
void DrawSetupScreen();
void RunSetupForm();
}
