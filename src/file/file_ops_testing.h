#pragma once
// What the file layer offers only its tests (the faults they inject are
// tests/support/seams/fault_injection.h).
#include <functional>

namespace verla::file {

// Called before each millisecond pause while the log's deletion watches it
// (what another node does meanwhile, at a known moment).
void SetPauseHook(std::function<void()> hook);

}  // namespace verla::file
