#include "report/html_parts.h"

#include <algorithm>

namespace verla::report {

namespace {

std::string Num(std::int64_t v) { return std::to_string(v); }

// SVG coordinates: whole units are enough for these charts.
std::string At(double v) { return std::to_string(static_cast<std::int64_t>(v + 0.5)); }

std::int64_t Largest(const std::vector<Bar>& bars) {
  std::int64_t most = 0;
  for (const Bar& b : bars) most = std::max(most, b.value);
  return most;
}

}  // namespace

std::string HtmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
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
  constexpr double kWidth = 360, kLabel = 86, kRow = 18, kTop = 8, kRight = 40;
  const double plot = kWidth - kLabel - kRight;
  const double height = kTop + kRow * static_cast<double>(bars.size()) + 30;
  const std::int64_t most = std::max<std::int64_t>(1, Largest(bars));
  std::string s = "<figure class=\"chart\"><figcaption>" + HtmlText(title) + "</figcaption>";
  s +=
      "<svg viewBox=\"0 0 " + At(kWidth) + " " + At(height) + "\" role=\"img\" aria-label=\"" + HtmlText(title) + "\">";
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const Bar& b = bars[i];
    const double y = kTop + kRow * static_cast<double>(i);
    const double length = b.value > 0 ? plot * static_cast<double>(b.value) / static_cast<double>(most) : 0;
    s += "<text class=\"label\" x=\"" + At(kLabel - 6) + "\" y=\"" + At(y + 13) + "\" text-anchor=\"end\">" +
         HtmlText(b.label) + "</text>";
    s += "<rect class=\"bar\" x=\"" + At(kLabel) + "\" y=\"" + At(y + 2) + "\" width=\"" + At(length) + "\" height=\"" +
         At(kRow - 4) + "\"/>";
    s += "<text class=\"value\" data-figure=\"" + HtmlText(b.figure) + "\" x=\"" + At(kLabel + length + 4) + "\" y=\"" +
         At(y + 13) + "\">" + Num(b.value) + "</text>";
  }
  const double axisY = kTop + kRow * static_cast<double>(bars.size()) + 2;
  s += "<line class=\"axis\" x1=\"" + At(kLabel) + "\" y1=\"" + At(kTop) + "\" x2=\"" + At(kLabel) + "\" y2=\"" +
       At(axisY) + "\"/>";
  s += "<line class=\"axis\" x1=\"" + At(kLabel) + "\" y1=\"" + At(axisY) + "\" x2=\"" + At(kLabel + plot) +
       "\" y2=\"" + At(axisY) + "\"/>";
  s += "<text class=\"axis-name\" x=\"" + At(kLabel + plot / 2) + "\" y=\"" + At(axisY + 20) +
       "\" text-anchor=\"middle\">" + HtmlText(valueAxis) + "</text>";
  s += "<text class=\"axis-name\" x=\"4\" y=\"" + At(axisY + 20) + "\">" + HtmlText(labelAxis) + "</text>";
  s += "</svg></figure>";
  return s;
}

std::string ColumnChart(std::string_view title, std::string_view timeAxis, std::string_view valueAxis,
                        const std::vector<Bar>& columns) {
  constexpr double kWidth = 720, kHeight = 240, kLeft = 54, kBottom = 44, kTop = 12, kRight = 10;
  const double plotW = kWidth - kLeft - kRight, plotH = kHeight - kTop - kBottom;
  const std::int64_t most = std::max<std::int64_t>(1, Largest(columns));
  const double step = columns.empty() ? plotW : plotW / static_cast<double>(columns.size());
  std::string s = "<figure class=\"chart wide\"><figcaption>" + HtmlText(title) + "</figcaption>";
  s += "<svg viewBox=\"0 0 " + At(kWidth) + " " + At(kHeight) + "\" role=\"img\" aria-label=\"" + HtmlText(title) +
       "\">";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const Bar& c = columns[i];
    const double h = c.value > 0 ? plotH * static_cast<double>(c.value) / static_cast<double>(most) : 0;
    const double x = kLeft + step * static_cast<double>(i);
    s += "<rect class=\"bar\" x=\"" + At(x + step * 0.15) + "\" y=\"" + At(kTop + plotH - h) + "\" width=\"" +
         At(std::max(1.0, step * 0.7)) + "\" height=\"" + At(h) + "\"><title>" + HtmlText(c.label) + ": " +
         Num(c.value) + "</title></rect>";
  }
  const double baseY = kTop + plotH;
  s += "<line class=\"axis\" x1=\"" + At(kLeft) + "\" y1=\"" + At(kTop) + "\" x2=\"" + At(kLeft) + "\" y2=\"" +
       At(baseY) + "\"/>";
  s += "<line class=\"axis\" x1=\"" + At(kLeft) + "\" y1=\"" + At(baseY) + "\" x2=\"" + At(kLeft + plotW) + "\" y2=\"" +
       At(baseY) + "\"/>";
  s += "<text class=\"tick\" x=\"" + At(kLeft - 4) + "\" y=\"" + At(kTop + 10) + "\" text-anchor=\"end\">" +
       Num(Largest(columns)) + "</text>";
  s += "<text class=\"tick\" x=\"" + At(kLeft - 4) + "\" y=\"" + At(baseY) + "\" text-anchor=\"end\">0</text>";
  if (!columns.empty()) {
    const std::size_t marks[] = {0, columns.size() / 2, columns.size() - 1};
    const char* anchors[] = {"start", "middle", "end"};
    for (int k = 0; k < 3; ++k) {
      const std::size_t i = marks[k];
      double x = kLeft + step * (static_cast<double>(i) + 0.5);
      if (k == 0) x = kLeft;
      if (k == 2) x = kLeft + plotW;
      s += "<text class=\"tick\" x=\"" + At(x) + "\" y=\"" + At(baseY + 16) + "\" text-anchor=\"" + anchors[k] + "\">" +
           HtmlText(columns[i].label) + "</text>";
    }
  }
  s += "<text class=\"axis-name\" x=\"" + At(kLeft + plotW / 2) + "\" y=\"" + At(kHeight - 6) +
       "\" text-anchor=\"middle\">" + HtmlText(timeAxis) + "</text>";
  s += "<text class=\"axis-name\" x=\"12\" y=\"" + At(kTop + plotH / 2) +
       "\" text-anchor=\"middle\" "
       "transform=\"rotate(-90 12 " +
       At(kTop + plotH / 2) + ")\">" + HtmlText(valueAxis) + "</text>";
  s += "</svg></figure>";
  return s;
}

}  // namespace verla::report
