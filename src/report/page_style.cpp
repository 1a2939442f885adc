#include "report/page_style.h"

namespace verla::report {

// Colours: every text is at least 4.5:1 against what is behind it (--ink on
// --paper 15:1, --muted on --page 5.9:1, the bulletin's light grey on black
// 9:1). The bulletin's lines are one character cell high (line-height 1, no
// less than the font's own box), so box-drawing lines meet from row to row.
const std::string_view kPageStyle = R"(
:root{color-scheme:light;--ink:#1d2330;--muted:#525a69;--line:#d5d9e0;--bar:#2f6db5;--paper:#fff;--page:#f3f4f7}
*{box-sizing:border-box}
body{margin:0;background:var(--page);color:var(--ink);font:16px/1.45 system-ui,-apple-system,"Segoe UI",Roboto,"DejaVu Sans",sans-serif}
header,main,footer{max-width:1200px;margin:0 auto;padding:0 16px}
header{padding-top:20px}
h1{margin:0;font-size:1.8rem;overflow-wrap:anywhere}
h2{font-size:1.25rem;margin:28px 0 10px}
.period{margin:4px 0;font-size:1.1rem}
.credit,.made,footer,.note{color:var(--muted);overflow-wrap:anywhere}
.made,.note{margin:4px 0}
.grid{display:grid;grid-template-columns:repeat(auto-fit,minmax(min(100%,320px),1fr));gap:16px}
.card,figure.chart{background:var(--paper);border:1px solid var(--line);border-radius:8px;padding:12px;margin:0;min-width:0}
figure.chart.wide{grid-column:1/-1}
figcaption,caption{font-weight:600;text-align:left;padding-bottom:6px}
table{border-collapse:collapse;width:100%}
th,td{padding:3px 6px;border-bottom:1px solid var(--line);text-align:left;vertical-align:top}
th{font-weight:normal}
thead th{font-weight:600;color:var(--muted)}
td.n{text-align:right;font-variant-numeric:tabular-nums}
.bars th[scope=row]{overflow-wrap:anywhere;width:40%}
.bars td{width:60%;vertical-align:middle}
.barrow{display:flex;align-items:center;gap:8px}
.bars .track{flex:1 1 auto;min-width:0;height:.9em}
.bars .bar{display:block;height:100%;background:var(--bar);border-radius:2px}
.bars .v{flex:0 0 auto;min-width:3ch;text-align:right;font-variant-numeric:tabular-nums}
.cols{display:grid;grid-template-columns:auto 1fr;grid-template-rows:auto 200px auto;column-gap:6px;padding-top:4px}
.cols .axis-name{grid-column:1/-1;color:var(--muted);padding-bottom:8px}
.yticks{position:relative;font-variant-numeric:tabular-nums}
.yticks span{position:absolute;right:0;transform:translateY(50%);line-height:1;color:var(--muted)}
.plot{position:relative;border-left:1px solid var(--muted);border-bottom:1px solid var(--muted)}
.plot i{position:absolute;display:block}
.plot .grid{left:0;right:0;border-top:1px solid var(--line)}
.plot .col{bottom:0;background:var(--bar)}
.plot .col.partial{background:var(--paper);border:2px solid var(--bar);border-bottom:0}
.xticks{grid-column:2;position:relative;height:1.6em;margin-top:4px}
.xticks span{position:absolute;top:0;white-space:nowrap;display:none;color:var(--muted)}
@media (max-width:719.98px){.xticks .n{display:inline}}
@media (min-width:720px){.xticks .w{display:inline}}
.range{white-space:nowrap}
pre.screen .cells{display:inline-block;min-width:80ch}
.screens{display:grid;grid-template-columns:repeat(auto-fit,minmax(min(100%,680px),1fr));gap:16px}
pre.screen{margin:0;width:fit-content;padding:10px 12px;background:#000;color:#aaa;font:13px/1 "DejaVu Sans Mono","Liberation Mono",Consolas,monospace;overflow-x:auto;border-radius:4px;max-width:100%;white-space:pre}
.rip-screen{margin:0}
.rip-frame{overflow-x:auto;background:#000;border-radius:4px}
svg.rip{width:max(100%,960px);max-width:none}
svg.rip text{font-size:8px;fill:#aaaaaa;font-family:"DejaVu Sans Mono","Liberation Mono",Consolas,monospace;white-space:pre}
footer{padding-bottom:24px;margin-top:28px;font-size:.9rem}
@media (max-width:600px){
body{font-size:15px}h1{font-size:1.45rem}header,main,footer{padding:0 10px}
.periods thead{display:none}
.periods tr{display:grid;grid-template-columns:repeat(3,1fr);column-gap:8px;padding:6px 0;border-bottom:1px solid var(--line)}
.periods th,.periods td{border:0;padding:1px 0}
.periods th[scope=row]{grid-column:1/2;font-weight:600}
.periods td.range{grid-column:2/-1;text-align:right}
.periods td.n{text-align:left}
.periods td.n::before{content:attr(data-label) " ";color:var(--muted)}
}
)";

}  // namespace verla::report
