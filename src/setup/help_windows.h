#pragma once
// The pop-up windows of the setup form: the help of each field (F1) and the
// About window (F2). Each waits for one key, closes, and returns with the
// screen as it was, the cursor back in the field and the colours white on
// blue.
#include <string_view>

namespace verla {

inline constexpr int kHelpTopics = 10;
inline constexpr int kHelpWindowTop = 5;
inline constexpr int kHelpWindowLeft = 15;

struct HelpLine {
  int row;  // interior row
  std::string_view text;
};

struct HelpTopic {
  int height;
  int width;
  const HelpLine* lines;
  int lineCount;
};

// Topic 1..10 (the form's fields in order); nullptr for any other number.
const HelpTopic* FindHelpTopic(int topic);

void ShowFieldHelp(int topic);
void ShowAbout();

}  // namespace verla
