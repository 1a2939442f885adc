#pragma once
// The code page 437 table lives in common/ (the board file reads through it
// too); the terminal adapter uses it by these names.
#include "common/cp437.h"

namespace verla::terminal {
using verla::AppendUtf8;
using verla::Cp437ToUnicode;
using verla::UnicodeToCp437;
}  // namespace verla::terminal
