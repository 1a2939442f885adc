/*
 * Lays out the figures of each node as a row of one HTML table, and returns an empty string when
 * there are fewer than two nodes. The figure cells of a row come from one helper, which puts
 * beside each value the path that names it; the row supplies the front of that path and the cell
 * its end.
 */
#include "report/nodes_table.h"

#include "report/html_parts.h"

namespace verla::report {

namespace {

// The name is escaped but the label is written as it stands, so pass only fixed words without
// quotes or markup.
std::string Figure(std::int64_t value, const std::string& name, const char* label) {
  return "<td class=\"n\" data-label=\"" + std::string(label) + "\" data-figure=\"" + HtmlText(name) + "\">" +
         std::to_string(value) + "</td>";
}

std::string PeriodOf(const NodeFact& n) {
  // An empty start decides alone, whatever the end holds; a start without an end is shown by
  // itself.
  if (n.periodStart.empty()) return "no dated log-on";
  if (n.periodEnd.empty()) return n.periodStart;
  return n.periodStart + " to " + n.periodEnd;
}

}  // namespace

std::string NodesTable(const StatsFacts& f) {
  if (f.nodes.size() <= 1) return {};
  std::string s =
      "<h2>Nodes</h2><div class=\"card\"><table class=\"nodes\"><caption>Each node's activity log</caption><thead><tr>"
      "<th scope=\"col\">Node</th><th scope=\"col\">Log</th><th scope=\"col\">Reporting period</th>"
      "<th scope=\"col\">Lines</th><th scope=\"col\">Calls</th><th scope=\"col\">Minutes online</th>"
      "<th scope=\"col\">Uploads</th><th scope=\"col\">Downloads</th></tr></thead><tbody>";
  for (std::size_t i = 0; i < f.nodes.size(); ++i) {
    const NodeFact& n = f.nodes[i];
    // The path uses the position in the list, counted from 0, and not the node's number: the
    // second row's calls are "nodes/1/calls/total" whichever node it is. Reordering the list
    // therefore renames the figures.
    const std::string at = "nodes/" + std::to_string(i) + "/";
    const std::string log = n.log.name.empty() ? std::string("(standard input)") : n.log.name;
    // A log that is not there yet keeps its row and its figures and only gains the note.
    s += "<tr><th scope=\"row\">" + std::to_string(n.node) + "</th><td>" + HtmlText(log) +
         (n.log.there ? "" : " <span class=\"note\">(not there yet)</span>") + "</td><td>" + HtmlText(PeriodOf(n)) +
         "</td>" + Figure(n.log.lines, at + "log/lines", "Lines") +
         Figure(n.tallies.TotalCalls, at + "calls/total", "Calls") +
         Figure(n.tallies.MinutesOnline, at + "time_online/minutes", "Minutes online") +
         Figure(n.tallies.Uploads, at + "files/uploads", "Uploads") +
         Figure(n.tallies.Downloads, at + "files/downloads", "Downloads") + "</tr>";
  }
  return s + "</tbody></table></div>";
}

}  // namespace verla::report
