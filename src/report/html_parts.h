#pragma once
// Pieces of the statistics page: escaped text and the charts. Every text
// that comes from the log, the board file or a path goes through HtmlText,
// so markup in a door's name stays text. The charts are HTML, their texts
// set in the page's own type at every width (nothing scaled down with a
// drawing), and each carries its figures as text.
#include <cstddef>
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

// A horizontal bar chart as a table: one row a bar, its label as the row's
// header, the bar and its value in the cell, the two axes as the column
// headers. Negative values draw no bar.
std::string HorizontalBarChart(std::string_view title, std::string_view labelAxis, std::string_view valueAxis,
                               const std::vector<Bar>& bars);

struct Column {
  std::string label;  // under the column where there is room: the Monday of a week
  std::string tip;    // the column's own text (its period and value)
  std::int64_t value = 0;
  bool partial = false;  // a period the history covers only in part
};

// The count axis of a chart whose largest value is `most`: a step of 1, 2
// or 5 times a power of ten, and a top of at least two steps, so the axis has
// at least three ticks (0, step, ... top) and at most six.
struct CountAxis {
  std::int64_t step = 1;
  std::int64_t top = 2;
};
CountAxis CountAxisFor(std::int64_t most);

// Which of n columns carry their label: at most `labels` of them at even
// intervals from the first, none past the share `lastAt` (0 to 1) of the
// width, where its label would run off the chart's right edge.
std::vector<std::size_t> LabelledColumns(std::size_t n, std::size_t labels, double lastAt);

// A column chart of a series in time: columns left to right on a count axis
// with its ticks, a few column labels (more on a wide screen than on a
// phone), a partial period drawn hollow and `partialNote` under the chart
// when there is one. `summary` is the chart's text for a reader that does
// not see it.
std::string ColumnChart(std::string_view title, std::string_view valueAxis, std::string_view summary,
                        std::string_view partialNote, const std::vector<Column>& columns);

}  // namespace verla::report
