// Measures the statistics page as Chromium lays it out, at the width of the
// window it runs in, and gives the results as JSON text. page_in_browser.py
// runs it in the page over DevTools (the page itself runs nothing) and
// judges the numbers.
(function () {
  const vw = document.documentElement.clientWidth;
  const out = {viewport: vw, wide: [], chartTexts: [], wrappedRanges: [], contrast: [], figures: [],
               charts: [], headings: document.querySelectorAll("h1").length,
               lang: document.documentElement.lang, weekChart: null, screens: []};
  out.bodyText = parseFloat(getComputedStyle(document.querySelector("main p, main td, main th") ||
                                             document.body).fontSize);

  const shown = (el) => el.getClientRects().length > 0 && getComputedStyle(el).visibility !== "hidden";
  const name = (el) => el.tagName.toLowerCase() + (el.className && typeof el.className === "string" ?
                                                     "." + el.className.trim().split(/\s+/).join(".") : "") +
                       (el.textContent ? " \"" + el.textContent.trim().slice(0, 30) + "\"" : "");
  const textNodes = (root) => {
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    const nodes = [];
    for (let n = walker.nextNode(); n; n = walker.nextNode())
      if (n.textContent.trim() && n.parentElement && shown(n.parentElement)) nodes.push(n);
    return nodes;
  };
  // The distinct lines a piece of text is set on.
  const lines = (range) => new Set([...range.getClientRects()].filter((r) => r.width > 0)
                                      .map((r) => Math.round(r.top))).size;

  // Every element inside the screen's width; only the bulletin's lines and
  // the RIP picture may run on inside their own scrolled frames.
  const framed = (el) => el.parentElement && el.parentElement.closest("pre.screen, .rip-frame");
  for (const el of document.body.querySelectorAll("*")) {
    if (framed(el)) continue;
    if (!shown(el)) continue;
    const r = el.getBoundingClientRect();
    if (r.left < -0.5 || r.right > vw + 0.5)
      out.wide.push(name(el) + " spans " + Math.round(r.left) + " to " + Math.round(r.right));
  }
  const sw = document.documentElement.scrollWidth;
  if (sw > vw) out.wide.push("the page scrolls sideways: " + sw + " px wide");

  // The size every text of a chart is drawn at: its font size times the
  // scale of a drawing it is in.
  for (const chart of document.querySelectorAll("figure.chart")) {
    for (const n of textNodes(chart)) {
      const el = n.parentElement;
      let size = parseFloat(getComputedStyle(el).fontSize);
      if (el instanceof SVGElement && el.getScreenCTM()) {
        const m = el.getScreenCTM();
        size *= Math.hypot(m.c, m.d);
      }
      out.chartTexts.push({text: n.textContent.trim().slice(0, 30), size: size});
    }
    out.charts.push({
      title: (chart.querySelector("figcaption, caption") || chart).textContent.trim().slice(0, 60),
      table: chart.querySelector("table") !== null,
      label: [...chart.querySelectorAll("[role=img][aria-label], svg[aria-label]")]
                 .map((e) => e.getAttribute("aria-label")).join(" ")
    });
  }

  // A date range set on more than one line.
  for (const n of textNodes(document.body)) {
    const re = /\d{4}-\d\d-\d\d to \d{4}-\d\d-\d\d/g;
    for (let m = re.exec(n.textContent); m; m = re.exec(n.textContent)) {
      const range = document.createRange();
      range.setStart(n, m.index);
      range.setEnd(n, m.index + m[0].length);
      if (lines(range) > 1) out.wrappedRanges.push(m[0]);
    }
  }

  // Each text's colour and the colour behind it.
  const behind = (el) => {
    for (let e = el; e; e = e.parentElement) {
      const c = getComputedStyle(e).backgroundColor;
      if (c && !/rgba\(.*, 0\)$/.test(c) && c !== "transparent") return c;
    }
    return "rgb(255, 255, 255)";
  };
  const seen = new Set();
  for (const n of textNodes(document.body)) {
    const el = n.parentElement;
    // The RIP picture's text is the board's own, painted on the picture's
    // shapes, whose colours the RIP check reads pixel by pixel.
    if (seen.has(el) || el.closest("svg.rip")) continue;
    seen.add(el);
    out.contrast.push({text: n.textContent.trim().slice(0, 30), fg: getComputedStyle(el).color, bg: behind(el)});
  }

  // Where each figure stands, from the top of the page.
  for (const el of document.querySelectorAll("[data-figure]"))
    if (shown(el)) out.figures.push({name: el.dataset.figure, top: el.getBoundingClientRect().top + scrollY});

  // The week chart: its count ticks, its column labels and the partial weeks.
  const cols = document.querySelector("figure.chart.wide");
  if (cols) {
    const ticks = [...cols.querySelectorAll(".yticks span")].filter(shown)
                      .map((e) => ({text: e.textContent, y: e.getBoundingClientRect().top}));
    const frame = cols.getBoundingClientRect();
    const labels = [...cols.querySelectorAll(".xticks span")].filter(shown).map((e) => {
      const r = e.getBoundingClientRect();
      return {text: e.textContent, left: r.left, right: r.right, inside: r.left >= frame.left && r.right <= frame.right};
    });
    const partial = [...cols.querySelectorAll("[data-column].partial")].map((e) => Number(e.dataset.column));
    out.weekChart = {ticks: ticks, labels: labels, partial: partial,
                     columns: cols.querySelectorAll("[data-column]").length};
  }

  // The bulletin pages: one line a row, 80 columns kept, the rows of a
  // vertical line meeting, white on black.
  const down = "│║┌┐┬├┤┼╔╗╦╠╣╬╓╖╒╕╥╟╢╫╞╡╪";
  const up = "│║└┘┴├┤┼╚╝╩╠╣╬╙╜╘╛╨╟╢╫╞╡╪";
  for (const pre of document.querySelectorAll("pre.screen")) {
    const text = (pre.querySelector(".cells") || pre).firstChild;
    const screen = {wrapped: 0, columns: 0, gaps: [], joins: 0, fg: getComputedStyle(pre).color,
                    bg: getComputedStyle(pre).backgroundColor};
    if (!text || text.nodeType !== Node.TEXT_NODE) {
      out.screens.push(screen);
      continue;
    }
    const rows = text.textContent.split("\n");
    const starts = [];
    let at = 0;
    for (const row of rows) {
      starts.push(at);
      at += row.length + 1;
    }
    const cell = (r, c) => {
      const range = document.createRange();
      range.setStart(text, starts[r] + c);
      range.setEnd(text, starts[r] + c + 1);
      return range.getBoundingClientRect();
    };
    const one = cell(0, 0);
    rows.forEach((row, r) => {
      if (!row.length) return;
      const range = document.createRange();
      range.setStart(text, starts[r]);
      range.setEnd(text, starts[r] + row.length);
      if (lines(range) > 1) screen.wrapped++;
    });
    // The columns the frame holds: its content's width in character cells.
    const style = getComputedStyle(pre);
    screen.columns = Math.round((pre.scrollWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight)) /
                                one.width);
    // Each vertical run, and the longest: where the pixels of a line that
    // meets itself from row to row are looked at.
    const runs = new Map();
    let longest = null;
    for (let r = 0; r + 1 < rows.length; r++)
      for (let c = 0; c < Math.min(rows[r].length, rows[r + 1].length); c++)
        if (down.includes(rows[r][c]) && up.includes(rows[r + 1][c])) {
          screen.joins++;
          const gap = cell(r + 1, c).top - cell(r, c).bottom;
          if (gap > 0.01 && screen.gaps.length < 5) screen.gaps.push({row: r + 1, column: c + 1, gap: gap});
          const run = runs.get(c) && runs.get(c).last === r ? runs.get(c) : {column: c, first: r, last: r};
          run.last = r + 1;
          runs.set(c, run);
          if (!longest || run.last - run.first > longest.last - longest.first) longest = run;
        }
    if (longest) {
      const top = cell(longest.first, longest.column), bottom = cell(longest.last, longest.column);
      // From below the middle of the run's first cell to above the middle
      // of its last (a corner's stroke ends at the middle of its cell).
      const y0 = top.top + 0.75 * top.height, y1 = bottom.top + 0.25 * bottom.height;
      screen.run = {x: top.left + scrollX, y: y0 + scrollY, width: top.width, height: y1 - y0,
                    rows: longest.last - longest.first + 1, column: longest.column + 1};
    }
    out.screens.push(screen);
  }

  return JSON.stringify(out);
})();
