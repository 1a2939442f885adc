#pragma once
// What the file layer offers only its tests (the faults they inject are
// tests/support/seams/fault_injection.h).
#include <functional>
#include <string_view>

#include "file/file_ops.h"

namespace verla::file {

// Create or truncate in place, as a DOS program does (the program itself
// writes every file through CreateReplacement).
[[nodiscard]] int Create(File& f, std::string_view dosName);
// Called before each millisecond pause while the log's deletion watches it
// (what another node does meanwhile, at a known moment).
void SetPauseHook(std::function<void()> hook);

}  // namespace verla::file
