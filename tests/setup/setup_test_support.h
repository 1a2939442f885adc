#pragma once
// Keys and a screen-recording backend for the setup screen's tests.
#include <string>
#include <vector>

#include "console/console.h"
#include "console/screen_compare.h"
#include "console/window_kit.h"
#include "support/test_support.h"

namespace verla::testing {

// Keys as the PC keyboard delivers them: a character, or 0 and a scan code.
inline std::string ScanKey(int code) { return std::string{'\0', static_cast<char>(code)}; }
inline const std::string kEnterKey = "\r";
inline const std::string kEscKey = "\x1b";
inline const std::string kBackspaceKey = "\b";
inline const std::string kF1Key = ScanKey(console::kScanF1);
inline const std::string kF2Key = ScanKey(console::kScanF2);
inline const std::string kLeftKey = ScanKey(console::kScanLeft);
inline const std::string kRightKey = ScanKey(console::kScanRight);
inline const std::string kUpKey = ScanKey(72);
inline const std::string kHomeKey = ScanKey(71);

// Keeps a copy of the screen as it stood at every key read.
class RecordingBackend : public ScriptedBackend {
 public:
  std::vector<console::Screen> atRead;
  int ReadByte(const console::Screen& s) override {
    atRead.push_back(s);
    return ScriptedBackend::ReadByte(s);
  }
};

class SetupFixture : public RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    console::SetBackend(&keys);
  }
  RecordingBackend keys;
};

}  // namespace verla::testing
