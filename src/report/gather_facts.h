#pragma once
// Everything the JSON file and the web page show, gathered from the run's
// settings record, the bulletin it wrote and the log it scanned.
#include <cstdint>
#include <string>
#include <string_view>

#include "bulletin/bulletin_writer.h"
#include "common/clock.h"
#include "records/config_record.h"
#include "report/facts.h"

namespace verla::report {

// The board's name: the credit line up to the two spaces before its
// telephone number (the whole line when it has none).
std::string BoardNameOf(std::string_view creditLine);

// The bulletin's pages as callers see them, in UTF-8.
std::vector<std::vector<std::string>> PagesAsShown(const bulletin::BulletinPages& pages);

// The facts of a run: the bulletin's figures and pages as written, the
// board's texts in UTF-8 (the credit line of the bulletin, code page 437),
// the doors the record lists, the log's name, size and line count, the
// program's version and the moment the files are made.
StatsFacts GatherFacts(const ConfigRecord& config, const bulletin::Bulletin& bulletin, std::int64_t logLines,
                       std::string_view creditText, std::string_view programVersion, WallTime made);

}  // namespace verla::report
