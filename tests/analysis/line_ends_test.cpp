/*
 * Writes logs into a scratch directory and asks LooksConvertedToLf whether line feeds stand in
 * them without a single carriage return, as when CR LF line ends were turned into LF. Bytes behind
 * a Ctrl-Z do not enter the answer. Whatever gives no ground for a judgement gives false: no line
 * end, an empty file, a FIFO, or a file operation that fails.
 */
#include "analysis/line_ends.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "file/dos_error.h"
#include "support/seams/fault_injection.h"
#include "support/seams/moments.h"
#include "support/test_support.h"

namespace verla::analysis {
namespace {

using verla::testing::RunFixture;

class LineEndsTest : public RunFixture {};

TEST_F(LineEndsTest, TellsALogWithLineFeedsAndNoCarriageReturn) {
  const std::string line = "03/06/94 14:22 Sun ] - 14400 bps";
  std::string big;  // past one read block, the CR at the very end
  while (big.size() < 200000) big += line + "\n";
  const struct {
    const char* name;
    std::string log;
    bool converted;
  } cases[] = {
      {"LF line ends", line + "\n" + line + "\n", true},
      {"LF and no end on the last line", line + "\n" + line, true},
      {"CR LF line ends", line + "\r\n" + line + "\r\n", false},
      {"CR line ends", line + "\r" + line + "\r", false},
      {"one CR among LF line ends", line + "\n" + line + "\r\n" + line + "\n", false},
      {"a CR after a whole block of LF lines", big + "\r", false},
      {"a whole block of LF lines", big, true},
      {"LF only after the Ctrl-Z end", line + "\x1A\n\n", false},
      {"CR only after the Ctrl-Z end", line + "\n\x1A\r", true},
      {"one line, no line end", line, false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    // Written under a path with a slash and looked up under the DOS form with a backslash: both
    // must lead to the same file.
    WriteFile("WC30/ACTIVITY.001", c.log);
    EXPECT_EQ(LooksConvertedToLf("WC30\\ACTIVITY.001"), c.converted) << c.name;
  }
}

TEST_F(LineEndsTest, StandardInputAndStreamsAreNotReadAgain) {
  EXPECT_FALSE(LooksConvertedToLf(""));
  ASSERT_EQ(mkfifo((scratch / "FIFO").c_str(), 0600), 0);
  EXPECT_FALSE(LooksConvertedToLf("FIFO"));  // opening it does not wait for a writer
}

TEST_F(LineEndsTest, AFailedReadIsNoHint) {
  WriteFile("LOG", "a\nb\n");
  bool converted = false;
  // The run without faults must answer true, or the false answers below would prove nothing; its
  // trace tells how many operations there are to fail in turn.
  const std::vector<file::Op> trace = testing::TracedOperations([&] { converted = LooksConvertedToLf("LOG"); });
  ASSERT_TRUE(converted);
  ASSERT_GE(trace.size(), 3u);
  for (std::size_t n = 1; n <= trace.size(); ++n) {
    file::ClearFaults();
    // Operations count from 1, the trace from 0, hence trace[n - 1] in the message.
    file::InjectFaultAtOperation(static_cast<int>(n), file::kAccessDenied);
    EXPECT_FALSE(LooksConvertedToLf("LOG")) << "operation " << n << " " << file::OpName(trace[n - 1]);
  }
  file::ClearFaults();
}

}  // namespace
}  // namespace verla::analysis
