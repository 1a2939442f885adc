#pragma once
// The text-window kit: framed pop-up windows with a shadow, drawn on the
// screen grid over whatever is there. Windows form a stack; each keeps the
// cells its frame and shadow cover, the cursor, and the text window and
// colours of the window below, so closing it gives the screen back exactly.
//
// The pure forms work on a Screen and a WindowKit of their own (tests use
// them directly); the process-wide forms below work on the console's screen
// and tell the backend about every change.
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "console/screen.h"

namespace verla::console {

// The frame of double horizontal and single vertical lines.
inline constexpr int kFrameDoubleTopSingleSide = 3;
// A see-through shadow down and to the left.
inline constexpr int kShadowLowerLeft = 1;
// The window grows from its centre.
inline constexpr int kEffectGrowFromCentre = 1;
// The pause after each step of the opening effect.
inline constexpr int kEffectStepMilliseconds = 12;

struct WindowLayout {
  int top = 1;
  int left = 1;
  int height = 3;
  int width = 3;
  int textAttribute = kDefaultAttribute;
  int frameAttribute = kDefaultAttribute;
  int frameStyle = kFrameDoubleTopSingleSide;
  int shadowAttribute = kDefaultAttribute;
  int shadowKind = kShadowLowerLeft;
  int openingEffect = kEffectGrowFromCentre;
};

// One entry of the stack. The whole screen, at the bottom, is a window whose
// frame lies just outside the screen (top 0, left 0, 27 rows by 82 columns),
// so its interior row r is screen row r.
struct KeptWindow {
  int top = 0;
  int left = 0;
  int height = kRows + 2;
  int width = kColumns + 2;
  std::uint8_t textAttribute = kDefaultAttribute;
  TextWindow interior{};
  // The cells the window and its shadow cover (clipped to the screen), as
  // they were before it opened, row by row; empty for the whole screen.
  TextWindow covered{};
  std::vector<Cell> under;
  int cursorColumn = 1;  // absolute, when the window was opened
  int cursorRow = 1;
};

struct WindowKit {
  std::vector<KeptWindow> stack;  // [0] is the whole screen once set up
};

// Called after each drawn step of an opening effect (pacing, rendering).
using EffectStep = std::function<void(const Screen&)>;

void InitWindows(WindowKit& kit, Screen& s);
void OpenWindow(WindowKit& kit, Screen& s, const WindowLayout& layout, const EffectStep& step = {});
// Interior row and column of the top window; the cursor does not move,
// nothing wraps. Cells beyond the screen are left out.
void WriteInWindow(const WindowKit& kit, Screen& s, int row, int column, std::string_view text);
void WriteCentredInWindow(const WindowKit& kit, Screen& s, int row, std::string_view text);
// Closes the top window; with none open nothing happens.
void CloseWindow(WindowKit& kit, Screen& s);

// The process-wide kit on the console's screen.
WindowKit& TheWindowKit();
void InitWindows();
void OpenWindow(int top, int left, int height, int width, int textAttribute, int frameAttribute, int frameStyle,
                int shadowAttribute, int shadowKind, int openingEffect);
void WriteInWindow(int row, int column, std::string_view text);
void WriteCentredInWindow(int row, std::string_view text);
void CloseWindow();

}  // namespace verla::console
