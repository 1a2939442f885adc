/*
 * Holds the setup form's help texts and shows them, like the About box, in a pop-up that waits for
 * one key. A topic number picks an entry of kTopics, which ties a table of lines to a window size.
 * ShowFieldHelp and ShowAbout both open the window, write into it and leave the closing to
 * WaitForKeyAndClose, which also sets the colours the field goes on with. Whether the help texts
 * fit is checked when the program is built.
 */
#include "setup/help_windows.h"

#include <iterator>

#include "common/notice.h"
#include "console/colours.h"
#include "console/console.h"
#include "console/window_kit.h"

namespace verla {

namespace {

constexpr std::string_view kHelpHeading = "[ VERLA v3.00  Help v1.00 ]";
constexpr std::string_view kAboutHeading = " VERLA v3.00 ";
constexpr int kAboutHeight = 14;
constexpr int kAboutWidth = 50;

// Rows count from the top of the window's interior. The tables begin at row 3 because
// ShowFieldHelp writes the heading on row 1, and row 2 stays blank.
constexpr HelpLine kFirstName[] = {
    {3, "Enter Your First Name At This Line."},
    {4, "Example:"},
    {5, "Your First Name          : Tobias"},
};
constexpr HelpLine kLastName[] = {
    {3, "Enter Your Last Name At This Line."},
    {4, "Example:"},
    {5, "Your Last Name           : Ferrow"},
};
// The first line is 58 characters long, exactly the interior of a window 60 wide, so this topic
// cannot use the 50 or 55 of the others.
constexpr HelpLine kRip[] = {
    {3, " If whould like to have RIP Bulletin, Answer (Y) for Yes. "},
    {4, " Else Answer (N) for No not to have any RIP Bulletin. "},
    {6, " ** Note : Only for WildCat v3.90 or above. "},
};
constexpr HelpLine kDoors[] = {
    {3, "  Enter the Number of Door you are running.  The Max"},
    {4, "  Number you can enter is 99 "},
    {6, "* A Pop up window how ask you each of the door Name."},
};
constexpr HelpLine kActivityLog[] = {
    {3, " Enter the Path and name of the ACTIVITY log you "},
    {4, " whould like to have analyze."},
    {6, " Example:"},
    {7, "  C:\\WC30\\ACTIVITY.002 "},
};
constexpr HelpLine kColorBulletin[] = {
    {3, " Enter the Path and name of the Bulletin you whould "},
    {4, " like to use.  This is the ANSI/Color Code Bulletin. "},
    {6, " Example:"},
    {7, "  C:\\WC30\\BULL\\BULL31.BBS "},
};
// Row 8 is the last interior row of a window 10 high; one more line below it needs a greater
// height in kTopics.
constexpr HelpLine kRipBulletin[] = {
    {3, " Enter the Path and name of the Bulletin you whould "},
    {4, " like to use.  This is the RIP Bulletin. "},
    {6, " Example:"},
    {7, "  *** Only for WILDCAT version 3.90 or Above. ***"},
    {8, "  C:\\WC30\\BULL\\BULL31.RIP "},
};
// The tallest window: opened at row 5 with 19 rows it ends on row 23, still on the 25-row screen.
constexpr HelpLine kBackupDay[] = {
    {3, " If you whould like to make a back up copy of the "},
    {4, " ACTIVITY LOG Enter a Number between 1 and 6 for the"},
    {5, " day of the week you like to copy the log. Or 7 to "},
    {6, " not to make a back up copy of the log. "},
    {8, " [0].....Sunday    "},
    {9, " [1].....Monday    "},
    {10, " [2].....Tuesday   "},
    {11, " [3].....Wednesday "},
    {12, " [4].....Thursday  "},
    {13, " [5].....Friday    "},
    {14, " [6].....Saturday  "},
    {15, " [7].....Don't Copy the file."},
};
constexpr HelpLine kBackupDrive[] = {
    {3, " Enter the Drive you whould like to copy the log to."},
    {5, " ** Note: It will copy the Log to the ROOT dir on"},
    {6, "          the drive you have to log copy to."},
    {8, " Example:"},
    {9, "  A:, B:, C:, D: "},
};
constexpr HelpLine kDeleteLog[] = {
    {3, " If you whould like the program to delete the "},     {4, " ACTIVITY LOG answer (Y) for Yes or (N) for No "},
    {6, " ** Note: this option only work when to have this "}, {7, "          program copy the log to other drive. "},
    {8, "          This is to prevent you from losing your "}, {9, "          Activity log. "},
    {11, " You can over ride this if you answer with a (A) "}, {12, " for always. ** Use with CAUTION ** "},
};

// N is deduced from the table, so the line count follows when a line is added or removed. Only a
// pointer to the lines is kept, which is why the tables have static storage.
template <std::size_t N>
constexpr HelpTopic Topic(int height, int width, const HelpLine (&lines)[N]) {
  return HelpTopic{height, width, lines, static_cast<int>(N)};
}

// The position is the topic number less one, and the setup form passes these numbers with its
// questions. A topic inserted in the middle would shift the help of every field after it.
constexpr HelpTopic kTopics[kHelpTopics] = {
    Topic(8, 50, kFirstName),    Topic(8, 50, kLastName),       Topic(8, 60, kRip),          Topic(10, 55, kDoors),
    Topic(10, 55, kActivityLog), Topic(10, 55, kColorBulletin), Topic(10, 55, kRipBulletin), Topic(19, 55, kBackupDay),
    Topic(12, 55, kBackupDrive), Topic(18, 55, kDeleteLog),
};

// Every line stays inside its window's interior.
constexpr bool LinesFit() {
  // The frame takes one cell on each side, hence the 2: a window 55 wide and 10 high holds 53
  // characters a line and 8 rows.
  for (const HelpTopic& t : kTopics)
    for (int i = 0; i < t.lineCount; ++i)
      if (static_cast<int>(t.lines[i].text.size()) > t.width - 2 || t.lines[i].row > t.height - 2) return false;
  return true;
}
// A text too long or a row too low stops the build instead of running over the frame.
static_assert(LinesFit());

// The window stays open on return, so each call has to be followed by WaitForKeyAndClose.
void OpenPopUp(int height, int width) {
  const int attr = console::MakeAttribute(console::kWhite, console::kGreen);
  console::OpenWindow(kHelpWindowTop, kHelpWindowLeft, height, width, attr, attr, console::kFrameDoubleTopSingleSide,
                      console::MakeAttribute(console::kLightGrey, console::kBlack), console::kShadowLowerLeft,
                      console::kEffectGrowFromCentre);
}

// One key closes the window; a function or cursor key is taken whole.
void WaitForKeyAndClose() {
  // A 0 announces a key that comes as two codes. Were the second left unread, the field would
  // receive it as a keystroke of its own.
  if (console::ReadKey() == 0) console::ReadKey();
  console::CloseWindow();
  console::TextBackground(console::kBlue);
  console::TextColor(console::kWhite);
}

}  // namespace

const HelpTopic* FindHelpTopic(int topic) {
  // Topic 1 gives kTopics[0] and topic 10 gives kTopics[9]; 0 and 11 are already outside.
  if (topic < 1 || topic > kHelpTopics) return nullptr;
  return &kTopics[topic - 1];
}

void ShowFieldHelp(int topic) {
  const HelpTopic* t = FindHelpTopic(topic);
  if (t == nullptr) {
    // The form numbers its fields 1 to 10; any other number has no window.
    console::TextBackground(console::kBlue);
    console::TextColor(console::kWhite);
    return;
  }
  OpenPopUp(t->height, t->width);
  console::WriteCentredInWindow(1, kHelpHeading);
  for (int i = 0; i < t->lineCount; ++i) console::WriteInWindow(t->lines[i].row, 1, t->lines[i].text);
  WaitForKeyAndClose();
}

void ShowAbout() {
  // This window is not in kTopics, so LinesFit does not cover it: a longer heading or notice has
  // to be held against the 48 interior cells by hand.
  OpenPopUp(kAboutHeight, kAboutWidth);
  console::WriteCentredInWindow(1, kAboutHeading);
  console::WriteCentredInWindow(2, kMakersNotice);
  WaitForKeyAndClose();
}

}  // namespace verla
