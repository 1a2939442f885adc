#pragma once
// Stage: the setup screen and its ten questions.
#include "records/config_record.h"

namespace verla {

void DrawSetupScreen();
// Asks the ten questions on the drawn screen and puts the answers into
// `config` (the fields the form does not ask for stay as they are).
void AskSetupQuestions(ConfigRecord& config);
// The run's form: the answers into gConfig, then SaveConfig.
void RunSetupForm();

}  // namespace verla
