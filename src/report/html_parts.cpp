/*
 * Builds HTML strings for the statistics page: a text escaper and two charts whose bars and
 * columns are placed by inline percentages. Both charts look for their largest value before
 * writing any bar or column, because every length is a share of one scale. The column chart takes
 * that scale from the count axis and chooses its labels in a separate step. No state is kept
 * between calls; each chart grows one string from front to back, and the caller's texts pass
 * through the escaper as they are added.
 */
#include "report/html_parts.h"

#include <algorithm>
#include <cstdio>

namespace verla::report {

namespace {

std::string Num(std::int64_t v) { return std::to_string(v); }

// A share of a width or height for a style: "37.5%".
std::string Percent(double share) {
  // The clamp bounds the text at "100.00%", so the buffer has room to spare, and a share outside 0
  // to 1 cannot push a bar out of its track.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f%%", 100.0 * std::clamp(share, 0.0, 1.0));
  return buf;
}

std::int64_t Largest(const std::vector<Bar>& bars) {
  // Starting at 0 makes the result 0 for an empty list or one holding only negative values.
  std::int64_t most = 0;
  for (const Bar& b : bars) most = std::max(most, b.value);
  return most;
}

}  // namespace

std::string HtmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // One pass over the input, so the & of an entity just written is not escaped again. Text that is
  // already escaped would be: "&lt;" becomes "&amp;lt;", so escape once only. Bytes of multi-byte
  // UTF-8 characters never equal these ASCII characters and pass through unchanged.
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string HorizontalBarChart(std::string_view title, std::string_view labelAxis, std::string_view valueAxis,
                               const std::vector<Bar>& bars) {
  // At least 1, so a chart whose values are all zero does not divide by zero below.
  const std::int64_t most = std::max<std::int64_t>(1, Largest(bars));
  std::string s = "<figure class=\"chart\"><table class=\"bars\"><caption>" + HtmlText(title) +
                  "</caption><thead><tr><th scope=\"col\">" + HtmlText(labelAxis) + "</th><th scope=\"col\">" +
                  HtmlText(valueAxis) + "</th></tr></thead><tbody>";
  for (const Bar& b : bars) {
    // The largest bar fills its track: with values 3 and 12 the widths are 25.00% and 100.00%.
    const double share = b.value > 0 ? static_cast<double>(b.value) / static_cast<double>(most) : 0;
    s += "<tr><th scope=\"row\">" + HtmlText(b.label) +
         "</th><td><div class=\"barrow\"><span class=\"track\"><span class=\"bar\" style=\"width:" + Percent(share) +
         "\"></span></span><span class=\"v\" data-figure=\"" + HtmlText(b.figure) + "\">" + Num(b.value) +
         "</span></div></td></tr>";
  }
  s += "</tbody></table></figure>";
  return s;
}

// Tries the steps 1, 2, 5, 10, 20, 50 and so on, and takes the first that reaches the value in at
// most five steps. For 37 the steps needed are 37, 19, 8 and then 4, giving step 10 and top 40.
// For 0 no step is needed, but the minimum of two gives step 1 and top 2.
CountAxis CountAxisFor(std::int64_t most) {
  most = std::max<std::int64_t>(0, most);
  constexpr std::int64_t kMostSteps = 5;
  for (std::int64_t power = 1;; power *= 10) {
    for (std::int64_t m : {1, 2, 5}) {
      const std::int64_t step = m * power;
      // Rounded up, so the top is never below the largest value.
      const std::int64_t steps = (most + step - 1) / step;
      if (steps <= kMostSteps) return CountAxis{step, step * std::max<std::int64_t>(2, steps)};
    }
  }
}

std::vector<std::size_t> LabelledColumns(std::size_t n, std::size_t labels, double lastAt) {
  std::vector<std::size_t> at;
  if (n == 0 || labels == 0) return at;
  // Rounded up, so no more than the wanted number come out: 52 columns with 6 labels give every
  // 9th, that is 0, 9, 18, 27, 36 and 45. With a last share of 0.85 the limit is 44.2, and 45 is
  // dropped.
  const std::size_t every = std::max<std::size_t>(1, (n + labels - 1) / labels);
  for (std::size_t i = 0; i < n; i += every)
    if (i == 0 || static_cast<double>(i) <= lastAt * static_cast<double>(n)) at.push_back(i);
  return at;
}

std::string ColumnChart(std::string_view title, std::string_view valueAxis, std::string_view summary,
                        std::string_view partialNote, const std::vector<Column>& columns) {
  std::int64_t most = 0;
  bool anyPartial = false;
  for (const Column& c : columns) {
    most = std::max(most, c.value);
    anyPartial = anyPartial || c.partial;
  }
  // The top is at least 2 even when every value is zero, so it can be divided by below.
  const CountAxis axis = CountAxisFor(most);
  const double n = std::max<double>(1, static_cast<double>(columns.size()));
  std::string s = "<figure class=\"chart wide\"><figcaption>" + HtmlText(title) + "</figcaption>";
  s += "<div class=\"cols\" role=\"img\" aria-label=\"" + HtmlText(summary) + "\">";
  s += "<span class=\"axis-name\">" + HtmlText(valueAxis) + "</span>";
  // The tick labels' column is as wide as the top's digits.
  s += "<div class=\"yticks\" style=\"width:" + Num(static_cast<std::int64_t>(Num(axis.top).size()) + 1) + "ch\">";
  // The top is a whole multiple of the step, so the last tick falls exactly on it.
  for (std::int64_t v = 0; v <= axis.top; v += axis.step)
    s += "<span style=\"bottom:" + Percent(static_cast<double>(v) / static_cast<double>(axis.top)) + "\">" + Num(v) +
         "</span>";
  s += "</div><div class=\"plot\">";
  // Starts one step up, since the plot's bottom border already draws the zero line.
  for (std::int64_t v = axis.step; v <= axis.top; v += axis.step)
    s += "<i class=\"grid\" style=\"bottom:" + Percent(static_cast<double>(v) / static_cast<double>(axis.top)) +
         "\"></i>";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const Column& c = columns[i];
    const double share = c.value > 0 ? static_cast<double>(c.value) / static_cast<double>(axis.top) : 0;
    // Each column has a slot of 1/n of the width and fills the middle 70% of it. The second of
    // four starts at 1.15/4 = 28.75% and is 17.50% wide.
    s += "<i class=\"col" + std::string(c.partial ? " partial" : "") + "\" data-column=\"" +
         Num(static_cast<std::int64_t>(i)) + "\" title=\"" + HtmlText(c.tip) +
         "\" style=\"left:" + Percent((static_cast<double>(i) + 0.15) / n) + ";width:" + Percent(0.7 / n) +
         ";height:" + Percent(share) + "\"></i>";
  }
  s += "</div><div class=\"xticks\">";
  // A phone has room for three labels, a wide screen for six; each label
  // starts at its column, so none may start past where it would still end
  // inside the chart.
  const std::vector<std::size_t> narrow = LabelledColumns(columns.size(), 3, 0.7);
  const std::vector<std::size_t> wide = LabelledColumns(columns.size(), 6, 0.85);
  // Both label sets are merged so that a column in both gets one element with both classes; the
  // style sheet shows one class or the other by screen width. The sort must come first, as
  // std::unique drops only neighbouring duplicates.
  std::vector<std::size_t> all = narrow;
  all.insert(all.end(), wide.begin(), wide.end());
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  for (std::size_t i : all) {
    std::string kinds;
    if (std::find(narrow.begin(), narrow.end(), i) != narrow.end()) kinds += "n";
    if (std::find(wide.begin(), wide.end(), i) != wide.end()) kinds += kinds.empty() ? "w" : " w";
    s += "<span class=\"" + kinds + "\" style=\"left:" + Percent(static_cast<double>(i) / n) + "\">" +
         HtmlText(columns[i].label) + "</span>";
  }
  s += "</div></div>";
  if (anyPartial) s += "<p class=\"note\">" + HtmlText(partialNote) + "</p>";
  s += "</figure>";
  return s;
}

}  // namespace verla::report
