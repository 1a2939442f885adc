// The statistics file as the real program writes it: valid against its
// schema by an independent validator, its figures those of the bulletin the
// same run wrote and of the reference scan, replaced whole or not at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bulletin/bulletin_pages.h"
#include "bulletin/derived_figures.h"
#include "records/board_file.h"
#include "records/config_record.h"
#include "report/board_fixture.h"
#include "report/report_files.h"
#include "report/stats_names.h"
#include "support/activity_log_generator.h"
#include "support/line_rules_reference.h"
#include "support/test_support.h"

namespace verla::report {
namespace {

using namespace verla::report::testing;

// Runs the batch program on boards built in a scratch directory, then parses the JSON it wrote and
// compares it with an independent scan of the same log, with the bulletin and with the schema. A
// board has to be made before each run, because the run reads its settings and log from there. The
// last test skips the program and calls the two report writers directly, with file faults
// injected.
class StatsFileTest : public verla::testing::RunFixture {
 protected:
  fs::path Board() const { return scratch / "board"; }
};

// Ends every line with CR LF, the last one included, so the result can be compared byte for byte
// with the bulletin on disk.
std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\r\n";
  return all;
}

// The bulletin pages of counts read back from the file, with the board's doors.
std::string BulletinFrom(const ActivityTallies& counts, const std::vector<std::string>& doors,
                         std::string_view credit) {
  // The record starts zeroed, and the doors are numbered from 1, so doors[0] goes to DoorName(1).
  // Padding comes last because it works on the names just assigned.
  ConfigRecord config{};
  config.DoorCount = static_cast<std::uint8_t>(doors.size());
  for (std::size_t i = 0; i < doors.size(); ++i) config.DoorName(static_cast<int>(i + 1)).Assign(doors[i]);
  bulletin::PadDoorNames(config);
  return Joined(bulletin::BulletinPageLines(counts, config, credit));
}

TEST_F(StatsFileTest, FiguresEqualTheBulletinsAndTheReferenceScan) {
  // The vector starts with one empty string, which the loop below fills with the sample lines.
  std::vector<std::string> logs(1);
  for (const std::string& line : verla::testing::NineLineSampleLog()) logs[0] += line + "\r\n";
  logs.push_back(verla::testing::GenerateActivityLog({3, 256 * 1024, true}));
  logs.push_back(verla::testing::GenerateActivityLog({8, 256 * 1024, false}));
  logs.push_back(ReadBytes(VERLA_SOURCE_DIR "/demo/WC30/ACTIVITY.001"));
  // The names hold markup characters and one is empty, so escaping and gaps in the list are both
  // exercised.
  const std::vector<std::string> doors = {"<script>alert(1)</script>", "Tom & Jerry <b>", "", "Trade Wars"};
  const std::string credit = "Tom & Jerry's <BBS>  (555) 555-0147  14400,N,8,1";
  for (std::size_t i = 0; i < logs.size(); ++i) {
    SCOPED_TRACE("log " + std::to_string(i));
    // Starting from an empty directory keeps a stats.json or bulletin of the previous log from
    // satisfying the checks.
    fs::remove_all(Board());
    // Half the boards name their credit line and doors in the board file.
    std::string boardFile;
    // Logs 0 and 2 take this branch. The empty third door gets no line, so the board file names
    // doors 1, 2 and 4, yet the list is still expected to have four entries.
    if (i % 2 == 0) {
      boardFile = "Credit = " + credit + "\n";
      for (std::size_t d = 0; d < doors.size(); ++d)
        if (!doors[d].empty()) boardFile += "Door " + std::to_string(d + 1) + " = " + doors[d] + "\n";
    }
    MakeBoard(Board(), logs[i], {doors, 0, boardFile});
    const std::string shownCredit = i % 2 == 0 ? credit : std::string(kShippedCreditText);
    const e2e::Outcome run = RunBatch(Board(), {"--json", "stats.json"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("Wrote the statistics file stats.json\n"), std::string::npos) << run.out;

    std::string complaint;
    EXPECT_EQ(ValidateAgainstSchema((Board() / "stats.json").string(), &complaint), 0) << complaint;
    const json j = json::parse(ReadBytes(Board() / "stats.json"));

    bool taken = false;
    std::uint64_t lines = 0;
    ActivityTallies want = analysis::ReferenceScan(logs[i], taken, &lines);
    // The reference scan's tallies need their derived figures set before they can be compared with
    // those read back from the file.
    bulletin::SetDerivedFigures(want);
    ExpectSameCounts(FromJson(j), want);
    ActivityTallies back = FromJson(j);
    // The period texts come from the reference scan, since the bulletin is compared byte for byte
    // and the file's text is only checked further down when it is plain printable ASCII. All the
    // other figures in the rebuilt bulletin still come from the file.
    back.PeriodStart = want.PeriodStart;
    back.PeriodEnd = want.PeriodEnd;
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both whole bulletins.
    EXPECT_TRUE(ReadBytes(Board() / "WC30" / "BULL1.BBS") == BulletinFrom(back, doors, shownCredit))
        << "the bulletin shows other figures than the file";
    EXPECT_EQ(j["board"]["credit_line"], shownCredit);
    // The board's name is the credit line up to its first double space, here "Tom & Jerry's
    // <BBS>". Without a double space, find gives npos and the whole line is the name.
    EXPECT_EQ(j["board"]["name"], shownCredit.substr(0, shownCredit.find("  ")));
    EXPECT_EQ(j["log"]["name"], "C:\\WC30\\ACTIVITY.001");
    EXPECT_EQ(j["log"]["bytes"], logs[i].size());
    EXPECT_EQ(j["log"]["lines"], lines);
    EXPECT_EQ(j["program"]["version"], VERLA_PROJECT_VERSION);
    for (const auto& [name, text] :
         {std::pair{"start_as_written", want.PeriodStart.Str()}, std::pair{"end_as_written", want.PeriodEnd.Str()}})
      if (std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c < 127; })) {
        EXPECT_EQ(j["reporting_period"][name], text);
      }
    // This has to stop the test on a mismatch, because indexing a const JSON array past its end is
    // undefined.
    ASSERT_EQ(j["doors"]["listed"].size(), doors.size());
    for (std::size_t d = 0; d < doors.size(); ++d) EXPECT_EQ(j["doors"]["listed"][d]["name"], doors[d]);
  }
}

TEST_F(StatsFileTest, OnStandardOutputTheRunsLinesGoToStandardError) {
  MakeBoard(Board(), ReadBytes(VERLA_SOURCE_DIR "/demo/WC30/ACTIVITY.001"));
  const e2e::Outcome run = RunBatch(Board(), {"--json", "-"});
  ASSERT_EQ(run.code, 0) << run.err;
  // The parser throws on any text before or after the document, so a stray progress line on
  // standard output fails the test here.
  const json j = json::parse(run.out);  // nothing else on standard output
  EXPECT_EQ(j["calls"]["total"], 80);
  EXPECT_NE(run.err.find("Scanned the activity log"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Wrote the statistics file (standard output)"), std::string::npos) << run.err;
}

TEST_F(StatsFileTest, OnlyALogReadFromAStreamHasNoSize) {
  MakeBoard(Board(), "");
  std::string record = ReadBytes(Board() / "VERLA.SYS");
  record[39] = 0;  // no log path: standard input (here /dev/null, a device)
  WriteBytes(Board() / "VERLA.SYS", record);
  const e2e::Outcome run = RunBatch(Board(), {"--json", "stats.json"});
  ASSERT_EQ(run.code, 0) << run.err;
  const json j = json::parse(ReadBytes(Board() / "stats.json"));
  EXPECT_TRUE(j["log"]["from_standard_input"]);
  // The size is null, not 0, although the log still counts as there. A reader can thus tell an
  // unknown size from an empty log.
  EXPECT_TRUE(j["log"]["bytes"].is_null());
  EXPECT_TRUE(j["log"]["there"]);
  // The first node's log entry must repeat the top-level one in full, including the null size.
  EXPECT_EQ(j["nodes"][0]["log"], j["log"]);
  EXPECT_EQ(ValidateAgainstSchema((Board() / "stats.json").string()), 0);
}

TEST_F(StatsFileTest, TheSchemaKeepsItsVersionRule) {
  // Names come under the same version: the published schema takes a file
  // with a name added in any object, while its closed form (every name
  // described) refuses it, so a name the program writes and the schema
  // forgot fails here. A changed shape or a name gone is a new version the
  // published schema refuses.
  MakeBoard(Board(), ReadBytes(VERLA_SOURCE_DIR "/demo/WC30/ACTIVITY.001"));
  ASSERT_EQ(RunBatch(Board(), {"--json", "stats.json"}).code, 0);
  const json good = json::parse(ReadBytes(Board() / "stats.json"));
  struct Case {
    const char* name;
    // The lambdas capture nothing, so they convert to plain function pointers.
    void (*spoil)(json&);
    bool publishedTakesIt;
  } cases[] = {
      {"a name added at the top", [](json& j) { j["weather"] = json::array(); }, true},
      {"no node", [](json& j) { j["nodes"] = json::array(); }, false},
      {"a speed added", [](json& j) { j["calls"]["by_speed"]["bps_28800"] = 1; }, true},
      {"an hour added", [](json& j) { j["calls"]["by_hour"]["24"] = 1; }, true},
      {"a name added to the log", [](json& j) { j["log"]["inode"] = 1; }, true},
      {"a count missing", [](json& j) { j["calls"].erase("total"); }, false},
      {"an hour missing", [](json& j) { j["calls"]["by_hour"].erase("23"); }, false},
      {"the hours in the old list shape", [](json& j) { j["calls"]["by_hour"] = json::array(); }, false},
      {"a count as text", [](json& j) { j["files"]["uploads"] = "16"; }, false},
      {"other speeds below 0", [](json& j) { j["calls"]["by_speed"]["other_speeds"] = -1; }, false},
      {"a date not ISO", [](json& j) { j["reporting_period"]["start"] = "03/06/94"; }, false},
      {"the moment without its offset", [](json& j) { j["made"] = "2027-01-02T10:13:26"; }, false},
      {"another version", [](json& j) { j["format_version"] = kFormatVersion + 1; }, false},
  };
  // The unspoiled file must pass the closed form first. Otherwise the refusals in the loop could
  // come from a fault already in the file and would prove nothing about the spoiled part.
  EXPECT_EQ(ValidateAgainstSchema((Board() / "stats.json").string(), nullptr, SchemaForm::Closed), 0);
  for (const Case& c : cases) {
    // Each case spoils its own copy, so changes don't pile up from one case to the next.
    json bad = good;
    c.spoil(bad);
    WriteBytes(Board() / "bad.json", bad.dump());
    std::string complaint;
    // The validator returns 0 for a valid file. Adding "weather" should give 0 here and non-zero
    // in the closed form below, while a missing "total" should be refused by both.
    EXPECT_EQ(ValidateAgainstSchema((Board() / "bad.json").string(), &complaint, SchemaForm::Published) == 0,
              c.publishedTakesIt)
        << c.name << ": " << complaint;
    EXPECT_NE(ValidateAgainstSchema((Board() / "bad.json").string(), nullptr, SchemaForm::Closed), 0) << c.name;
  }
}

TEST_F(StatsFileTest, AFailedWriteLeavesTheOldFileWhole) {
  struct Case {
    file::Op op;
    int error;
    // Both writers have this signature, so one loop covers them, failing at creation, while
    // writing and on closing.
    void (*write)(std::string_view, std::string_view);
  } cases[] = {
      {file::Op::Create, 5, &WriteStatsJson},      {file::Op::WriteText, 101, &WriteStatsJson},
      {file::Op::Close, 101, &WriteStatsJson},     {file::Op::Create, 3, &WriteStatsPage},
      {file::Op::WriteText, 101, &WriteStatsPage}, {file::Op::Close, 101, &WriteStatsPage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(file::OpName(c.op));
    // The old contents are put back before the fault is set, so the fault can't hit this write
    // instead of the one under test.
    WriteFile("out.file", "old contents\n");
    file::ClearFaults();
    file::InjectFault({c.op, 1, c.error});
    // The write must stop with the very code that was injected, for example 101 for a failed
    // close.
    EXPECT_EQ(VERLA_STOP_CODE(c.write("out.file", "new contents\n")), c.error);
    // Faults are cleared before reading back, so that the check itself runs on an undisturbed file
    // layer.
    file::ClearFaults();
    EXPECT_EQ(ReadFile("out.file"), "old contents\n");
  }
  // With no fault set the same call does replace the contents, which shows that the old text
  // survived above because of the failures and not because the writer never touches the file.
  WriteStatsJson("out.file", "new contents\n");
  EXPECT_EQ(ReadFile("out.file"), "new contents\n");
}

}  // namespace
}  // namespace verla::report
