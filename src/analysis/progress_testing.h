#pragma once
// Test seam of the spinner: the step it takes once per line, which the
// scan's AdvanceProgress is checked against.
namespace verla::analysis {

// Steps the counter and, on every 26th call, draws the next frame at (70, 1)
// in yellow with the cursor hidden, and leaves the foreground light grey.
void TickProgress();

}  // namespace verla::analysis
