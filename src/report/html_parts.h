#pragma once
// Pieces of the statistics page: escaped text and inline SVG charts. Every
// text that comes from the log, the board file or a path goes through
// HtmlText, so markup in a door's name stays text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace verla::report {

// The text with &, <, >, " and ' written as entities (for element content
// and attribute values alike).
std::string HtmlText(std::string_view text);

struct Bar {
  std::string label;  // shown beside the bar (escaped here)
  std::int64_t value = 0;
  std::string figure;  // the figure's name in the statistics file, for data-figure
};

// A horizontal bar chart: one row a bar, its label on the left and its value
// at its end, with the axes named. Negative values draw no bar.
std::string HorizontalBarChart(std::string_view title, std::string_view labelAxis, std::string_view valueAxis,
                               const std::vector<Bar>& bars);

// A column chart for a series in time (the history): columns left to right,
// the first, middle and last labels under them, the largest value on the
// value axis.
std::string ColumnChart(std::string_view title, std::string_view timeAxis, std::string_view valueAxis,
                        const std::vector<Bar>& columns);

}  // namespace verla::report
