#!/usr/bin/env python3
"""The statistics page in headless Chromium.

For the demo board (with a board file whose credit line and door names hold
markup) and for a made-up board with a year of weekly backups (--history):
verla --batch writes the statistics file and page; Chromium opens the page
from the disk, takes screenshots at 1280 and 390 pixels wide, and dumps its
DOM while a net log records every request. The test fails on any console
message, on any request of the page that is not the file itself, on any
element that could fetch or run something, and on any figure in the DOM that
differs from the statistics file. At both widths it then measures the page
as Chromium lays it out (measure_page.js, run in a copy of the page): no
element wider than the window, every text of a chart at 10 CSS px or more
(at 1280 px the size of the page's other text), date ranges on one line,
the period's figures above the history, the week chart's ticks, labels and
partial weeks, the bulletin pages' rows unwrapped, 80 columns wide, their
box-drawing lines meeting from row to row (in the geometry, and in the
pixels of the longest vertical line at zooms 1, 1.5, 2 and 3), light on
black; every text's
contrast against what is behind it, a text for every chart, one h1 and a
language. A page made to break each rule is checked first, so a checker
that cannot see a fault fails too.
"""
import argparse
import base64
import fcntl
import html.parser
import json
import os
import re
import shutil
import subprocess
import sys

from rip_in_browser import read_png

WIDTHS = (1280, 390)
HEIGHT = 1800


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def settings_record(doors, backup_drive):
    """VERLA.SYS as the setup form writes it for these answers."""
    b = bytearray(2706)

    def put(at, data):
        b[at:at + len(data)] = data

    put(0, b"\x0fFirst Name")
    put(16, b"\x0fLast Name")
    put(32, bytes([0, 0, len(doors), 1, 7, 1, backup_drive]))
    put(39, b"\x1eC:\\WC30\\ACTIVITY.001")
    put(101, b"\x1eC:\\WC30\\BULL1.BBS")
    for i, name in enumerate(doors):
        raw = name.encode("cp437")
        put(132 + 26 * i, bytes([len(raw)]) + raw)
    return bytes(b)


DOORS = ["<script>alert(1)</script>", "Tom & Jerry's <b>Den</b>", "Trade Wars", "LORD"]
CREDIT = "Tom & Jerry's <BBS>  (555) 555-0147  14400,N,8,1"


def make_board(path, log=None, backup_drive=0):
    if os.path.exists(path):
        shutil.rmtree(path)
    os.makedirs(os.path.join(path, "WC30"))
    os.makedirs(os.path.join(path, "A:"), exist_ok=True)
    os.symlink(".", os.path.join(path, "C:"))
    with open(os.path.join(path, "VERLA.SYS"), "wb") as f:
        f.write(settings_record(DOORS, backup_drive))
    with open(os.path.join(path, "VERLA.CFG"), "w", encoding="utf-8") as f:
        f.write("Credit = " + CREDIT + "\n")
        for i, name in enumerate(DOORS):
            f.write("Door %d = %s\n" % (i + 1, name))
    if log is not None:
        shutil.copyfile(log, os.path.join(path, "WC30", "ACTIVITY.001"))


def run_verla(verla, board, extra):
    args = [verla, "--batch", "--json", "stats.json", "--html", "stats.html"] + extra
    done = subprocess.run(args, cwd=board, capture_output=True, text=True, timeout=120)
    if done.returncode != 0:
        fail("%s gave %d: %s" % (" ".join(args), done.returncode, done.stderr))
    return done


class Dom(html.parser.HTMLParser):
    """The elements of the dumped DOM, with the text inside each."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack = []
        self.elements = []  # (tag, attrs, text)

    def handle_starttag(self, tag, attrs):
        element = [tag, dict(attrs), ""]
        self.elements.append(element)
        if tag not in ("meta", "line", "rect", "br", "img", "link", "input"):
            self.stack.append(element)

    def handle_startendtag(self, tag, attrs):
        self.elements.append([tag, dict(attrs), ""])

    def handle_endtag(self, tag):
        while self.stack:
            element = self.stack.pop()
            if element[0] == tag:
                break

    def handle_data(self, data):
        for element in self.stack:
            element[2] += data


def chromium_base(chromium, profile):
    return [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--hide-scrollbars",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--disable-default-apps", "--user-data-dir=" + profile, "--enable-logging=stderr", "--v=0"]


def open_page(chromium, page, work, tag):
    """The DOM, the console lines and the page's own requests."""
    netlog = os.path.join(work, tag + "-net.json")
    profile = os.path.join(work, tag + "-profile")
    done = subprocess.run(chromium_base(chromium, profile) + ["--log-net-log=" + netlog, "--dump-dom",
                                                             "file://" + page],
                          capture_output=True, text=True, timeout=120)
    if done.returncode != 0:
        fail("chromium could not open %s: %s" % (page, done.stderr[-2000:]))
    console = [line for line in done.stderr.splitlines() if ":CONSOLE" in line]
    with open(netlog, encoding="utf-8") as f:
        log = json.load(f)
    kinds = {v: k for k, v in log["constants"]["logEventTypes"].items()}
    requests = set()
    for event in log.get("events", []):
        params = event.get("params", {})
        if kinds.get(event["type"]) != "URL_REQUEST_START_JOB" or "url" not in params:
            continue
        # The page's requests are those made for the file's frame; the
        # browser's own (its updater and the like) have other keys.
        if "file://" in params.get("network_isolation_key", "") and not params["url"].startswith("file://"):
            requests.add(params["url"])
    return done.stdout, console, sorted(requests)


MEASURE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "measure_page.js")


class DevTools:
    """Chromium driven over its DevTools pipe (file descriptors 3 and 4):
    a window of any width, a phone's included (the headless window itself
    is never narrower than 500 px), measured and photographed."""

    def __init__(self, chromium, profile):
        to_browser, self.commands = os.pipe()
        self.replies, from_browser = os.pipe()
        # Out of the way of 3 and 4 first, so that neither dup2 below
        # overwrites the other's source (or leaves one close-on-exec).
        low = (to_browser, from_browser)
        to_browser, from_browser = (fcntl.fcntl(fd, fcntl.F_DUPFD_CLOEXEC, 10) for fd in low)
        for fd in low:
            os.close(fd)

        def pipes():
            os.dup2(to_browser, 3)
            os.dup2(from_browser, 4)

        self.profile = profile
        self.proc = subprocess.Popen(chromium_base(chromium, profile) + ["--remote-debugging-pipe", "about:blank"],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, preexec_fn=pipes, close_fds=False)
        os.close(to_browser)
        os.close(from_browser)
        self.next_id = 0
        self.buffer = b""
        self.events = []
        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]

    def message(self):
        while b"\0" not in self.buffer:
            chunk = os.read(self.replies, 1 << 20)
            if not chunk:
                fail("chromium closed its DevTools pipe")
            self.buffer += chunk
        text, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(text)

    def call(self, method, params=None, session=None):
        self.next_id += 1
        command = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            command["sessionId"] = session
        os.write(self.commands, json.dumps(command).encode() + b"\0")
        while True:
            reply = self.message()
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    fail("DevTools %s: %s" % (method, reply["error"]))
                return reply["result"]
            self.events.append(reply)

    def page(self, method, params=None):
        return self.call(method, params, self.session)

    def wait_for(self, event):
        while True:
            for i, e in enumerate(self.events):
                if e.get("method") == event:
                    del self.events[i]
                    return e
            self.events.append(self.message())

    def open(self, url, width, mobile, zoom=1):
        self.page("Emulation.setDeviceMetricsOverride", {"width": width, "height": HEIGHT, "deviceScaleFactor": zoom,
                                                         "mobile": mobile})
        # The measuring script runs in the page despite its policy, which
        # forbids every script of its own.
        self.page("Page.setBypassCSP", {"enabled": True})
        self.page("Page.enable")
        self.events.clear()
        self.page("Page.navigate", {"url": url})
        self.wait_for("Page.loadEventFired")

    def evaluate(self, expression):
        reply = self.page("Runtime.evaluate", {"expression": expression, "returnByValue": True})
        if "exceptionDetails" in reply:
            fail("the measuring script failed: %s" % reply["exceptionDetails"])
        return reply["result"]["value"]

    def screenshot(self, path, top=0):
        """The window's picture, or as tall a picture from `top` down."""
        width = self.evaluate("document.documentElement.clientWidth")
        data = self.page("Page.captureScreenshot", {"format": "png", "captureBeyondViewport": True,
                                                    "clip": {"x": 0, "y": top, "width": width, "height": HEIGHT,
                                                             "scale": 1}})["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def clip(self, box):
        """The pixels of a box of the page, wherever it is scrolled to."""
        data = self.page("Page.captureScreenshot", {"format": "png", "captureBeyondViewport": True,
                                                    "clip": dict(box, scale=1)})["data"]
        path = os.path.join(self.profile, "clip.png")
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))
        return read_png(path)

    def close(self):
        try:
            self.call("Browser.close")
        except SystemExit:
            pass
        os.close(self.commands)
        os.close(self.replies)
        self.proc.wait(timeout=60)


def measure(chromium, page, work, tag, width, picture=None):
    """The page's layout as Chromium makes it in a window this wide (a
    phone's below 600 px), and its screenshot when asked."""
    with open(MEASURE, encoding="utf-8") as f:
        script = f.read()
    browser = DevTools(chromium, os.path.join(work, "%s-%d-measure-profile" % (tag, width)))
    try:
        browser.open("file://" + page, width, width < 600)
        measured = json.loads(browser.evaluate(script))
        if picture:
            # A page with a history is shown from its history down.
            top = browser.evaluate("(() => { const h = [...document.querySelectorAll('h2')]"
                                   ".find((e) => e.textContent === 'History');"
                                   " return h ? h.getBoundingClientRect().top + scrollY - 12 : 0; })()")
            browser.screenshot(picture, top)
    finally:
        browser.close()
    return measured


def line_gaps(chromium, page, work, tag, width, zooms=(1, 1.5, 2, 3)):
    """Rows of pixels without the stroke along the longest vertical line
    of each bulletin page, at zooms whole and fractional."""
    with open(MEASURE, encoding="utf-8") as f:
        script = f.read()
    problems = []
    for zoom in zooms:
        browser = DevTools(chromium, os.path.join(work, "%s-%d-zoom%g-profile" % (tag, width, zoom)))
        try:
            browser.open("file://" + page, width, width < 600, zoom)
            for i, screen in enumerate(json.loads(browser.evaluate(script))["screens"]):
                run = screen.get("run")
                if not run:
                    continue
                pixels = browser.clip({k: run[k] for k in ("x", "y", "width", "height")})
                dark = [y for y, row in enumerate(pixels) if max(max(p) for p in row) < 0x40]
                if dark:
                    problems.append("%d px at zoom %g: bulletin page %d, column %d: %d of %d pixel rows of its "
                                    "vertical line are dark" % (width, zoom, i + 1, run["column"], len(dark),
                                                                len(pixels)))
        finally:
            browser.close()
    return problems


def rgb(css):
    return [int(v) for v in re.findall(r"[0-9.]+", css)[:3]]


def contrast(fg, bg):
    def lum(c):
        ch = [v / 255 for v in c]
        ch = [v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4 for v in ch]
        return 0.2126 * ch[0] + 0.7152 * ch[1] + 0.0722 * ch[2]
    a, b = sorted((lum(rgb(fg)), lum(rgb(bg))), reverse=True)
    return (a + 0.05) / (b + 0.05)


def partial_weeks(stats):
    weeks = stats.get("history", {}).get("weeks", [])
    want = set()
    if weeks and weeks[0]["first_logon_day"] > weeks[0]["first_day"]:
        want.add(0)
    if weeks and weeks[-1]["last_logon_day"] < weeks[-1]["last_day"]:
        want.add(len(weeks) - 1)
    return want


def check_layout(m, stats, width):
    """Problems of the page as laid out in a window `width` px wide."""
    problems = ["wider than the window: " + w for w in m["wide"][:8]]
    if m["viewport"] != width:
        problems.append("the window is %d px wide, not %d" % (m["viewport"], width))
    for t in m["chartTexts"]:
        if t["size"] < 10 - 0.01:
            problems.append("chart text %r drawn at %.1f px" % (t["text"], t["size"]))
        elif width >= 1280 and abs(t["size"] - m["bodyText"]) > 0.5:
            problems.append("chart text %r at %.1f px, the page's text at %.1f px" % (t["text"], t["size"],
                                                                                    m["bodyText"]))
    if not m["chartTexts"]:
        problems.append("no chart has a text")
    problems += ["the range %s is set on two lines" % r for r in m["wrappedRanges"]]
    current = [f["top"] for f in m["figures"] if not f["name"].startswith("history/")]
    history = [f["top"] for f in m["figures"] if f["name"].startswith("history/")]
    if current and history and max(current) > min(history):
        problems.append("a figure of the period stands below the history")
    for c in m["contrast"]:
        ratio = contrast(c["fg"], c["bg"])
        if ratio < 4.5:
            problems.append("text %r has a contrast of %.2f:1 (%s on %s)" % (c["text"], ratio, c["fg"], c["bg"]))
    for chart in m["charts"]:
        if not chart["table"] and not chart["label"].strip():
            problems.append("the chart %r has no text alternative" % chart["title"])
    if m["headings"] != 1:
        problems.append("%d h1 elements" % m["headings"])
    if not m["lang"]:
        problems.append("no lang on the page")
    weeks = stats.get("history", {}).get("weeks", [])
    if weeks:
        w = m["weekChart"] or {"ticks": [], "labels": [], "partial": [], "columns": 0}
        ticks = [int(t["text"]) for t in w["ticks"] if t["text"].isdigit()]
        if len(ticks) < 3 or ticks != sorted(ticks) or ticks[0] != 0 or ticks[-1] < max(x["calls"] for x in weeks):
            problems.append("the count axis has the ticks %s" % [t["text"] for t in w["ticks"]])
        mondays = {x["first_day"] for x in weeks}
        labels = w["labels"]
        if len(labels) < min(3, len(weeks)):
            problems.append("the week chart names %d weeks" % len(labels))
        for i, label in enumerate(labels):
            if label["text"] not in mondays:
                problems.append("week label %r is no Monday of a week shown" % label["text"])
            if not label["inside"]:
                problems.append("week label %r runs off the chart" % label["text"])
            if i and label["left"] < labels[i - 1]["right"] + 4:
                problems.append("week labels %r and %r touch" % (labels[i - 1]["text"], label["text"]))
        if w["columns"] != len(weeks) or set(w["partial"]) != partial_weeks(stats):
            problems.append("the week chart marks the weeks %s partial, the history %s" %
                            (sorted(w["partial"]), sorted(partial_weeks(stats))))
    if len(m["screens"]) != 4:
        problems.append("%d bulletin pages laid out" % len(m["screens"]))
    for i, screen in enumerate(m["screens"]):
        if screen["wrapped"]:
            problems.append("bulletin page %d: %d lines wrapped" % (i + 1, screen["wrapped"]))
        if screen["columns"] < 79:
            problems.append("bulletin page %d is %d columns wide" % (i + 1, screen["columns"]))
        if not screen["joins"]:
            problems.append("bulletin page %d: no vertical line met" % (i + 1))
        for g in screen["gaps"]:
            problems.append("bulletin page %d: a gap of %.2f px above row %d, column %d" %
                            (i + 1, g["gap"], g["row"], g["column"]))
        fg, bg = rgb(screen["fg"]), rgb(screen["bg"])
        if bg != [0, 0, 0] or len(set(fg)) != 1 or fg[0] < 0xAA:
            problems.append("bulletin page %d is %s on %s, not white on black" % (i + 1, screen["fg"], screen["bg"]))
    return ["%d px: %s" % (width, p) for p in problems]


def pointer(document, name):
    value = document
    for part in name.split("/"):
        value = value[int(part)] if isinstance(value, list) else value[part]
    return value


def check_dom(dom_text, stats, bulletin):
    """Problems of one page's DOM against its statistics file and bulletin."""
    problems = []
    dom = Dom()
    dom.feed(dom_text)
    figures = 0
    for tag, attrs, text in dom.elements:
        if tag in ("script", "iframe", "object", "embed", "img", "link", "base", "form"):
            problems.append("a <%s> element" % tag)
        for attr in ("src", "href", "srcset", "action", "data", "xlink:href"):
            if attr in attrs:
                problems.append("<%s %s=%r>" % (tag, attr, attrs[attr]))
        for attr in attrs:
            if attr.startswith("on"):
                problems.append("<%s %s>" % (tag, attr))
        if "style" in attrs and "url(" in attrs["style"]:
            problems.append("a style that fetches: %r" % attrs["style"])
        if "data-figure" in attrs:
            figures += 1
            try:
                want = pointer(stats, attrs["data-figure"])
            except (KeyError, IndexError, ValueError):
                problems.append("data-figure %s is no name of the statistics file" % attrs["data-figure"])
                continue
            if text.strip() != str(want):
                problems.append("%s shows %r, the file has %r" % (attrs["data-figure"], text.strip(), want))
        if attrs.get("data-text") in ("board/name", "board/credit_line"):
            want = pointer(stats, attrs["data-text"])
            if " ".join(text.split()) != " ".join(want.split()):
                problems.append("%s shows %r, the file has %r" % (attrs["data-text"], text, want))
    if figures < 100:
        problems.append("only %d figures carry their names" % figures)
    doors = [text for tag, attrs, text in dom.elements if tag == "td"]
    for door in stats["doors"]["listed"]:
        if door["name"] not in doors:
            problems.append("door %r is not shown as text" % door["name"])
    for tag, attrs, text in dom.elements:
        if tag == "style" and ("url(" in text or "@import" in text):
            problems.append("the style sheet fetches")
    # Every call and every door opening is in some figure: the calls at
    # other speeds, the doors the board does not name; the door chart names
    # the doors.
    named = {attrs["data-figure"] for tag, attrs, text in dom.elements if "data-figure" in attrs}
    wanted = ["calls/by_speed/other_speeds"]
    wanted += ["doors/unlisted/%d/uses" % i for i in range(len(stats["doors"]["unlisted"]))]
    problems += ["%s is not on the page" % n for n in wanted if n not in named]
    headers = [" ".join(text.split()) for tag, attrs, text in dom.elements if tag == "th"]
    for door in stats["doors"]["listed"]:
        if door["name"] and door["name"] not in headers:
            problems.append("no chart row names door %r" % door["name"])
    # When it was made, the period as ISO dates, hours one way.
    made = [attrs for tag, attrs, text in dom.elements if attrs.get("data-text") == "made"]
    if not made or made[0].get("datetime") != stats.get("made"):
        problems.append("the page does not say it was made at %s" % stats.get("made"))
    times = {attrs.get("datetime") for tag, attrs, text in dom.elements if tag == "time"}
    for end in ("start", "end"):
        day = stats["reporting_period"][end]
        if day and day not in times:
            problems.append("the period's %s %s is not on the page as an ISO date" % (end, day))
    # (The bulletin's own lines keep the board's "12am".)
    text = " ".join(t for tag, attrs, t in dom.elements if tag == "body")
    for tag, attrs, t in dom.elements:
        if tag == "pre":
            text = text.replace(t, " ")
    if re.search(r"\b\d{1,2} ?[ap]\.?m\b", text, re.I):
        problems.append("an hour is written with am or pm")
    # The bulletin pages, as callers see them: the file's lines in code page
    # 437 without the board's page codes.
    shown = [text for tag, attrs, text in dom.elements if tag == "pre"]
    pages, page = [], None
    for line in bulletin.decode("cp437").split("\r\n")[:-1]:
        if line == " @CLS@ @NOSTOP@":
            page = []
            pages.append(page)
        elif line != " @PAUSE@ ":
            page.append(line)
    want = ["\n".join(p) + "\n" for p in pages]
    if shown != want:
        problems.append("the bulletin pages in the DOM differ from the bulletin file")
    return problems


def check_page(args, board, name, expect_weeks=None):
    page = os.path.join(board, "stats.html")
    with open(os.path.join(board, "stats.json"), encoding="utf-8") as f:
        stats = json.load(f)
    with open(os.path.join(board, "WC30", "BULL1.BBS"), "rb") as f:
        bulletin = f.read()
    with open(page, encoding="utf-8") as f:
        source = f.read()
    if "http:" in source or "https:" in source:
        fail(name + ": the page names a URL")
    dom, console, requests = open_page(args.chromium, page, args.work, name)
    problems = check_dom(dom, stats, bulletin)
    problems += ["console: " + line for line in console]
    problems += ["request leaving the file: " + url for url in requests]
    if expect_weeks is not None:
        got = {w["first_day"]: w["calls"] for w in stats["history"]["weeks"]}
        if got != expect_weeks:
            problems.append("the weeks' calls differ from the year's")
    for width in WIDTHS:
        problems += line_gaps(args.chromium, page, args.work, name, width)
    for width in WIDTHS:
        picture = os.path.join(args.pictures, "%s-%d.png" % (name, width))
        problems += check_layout(measure(args.chromium, page, args.work, name, width, picture), stats, width)
        if not os.path.exists(picture) or os.path.getsize(picture) < 10000:
            problems.append("no screenshot " + picture)
    if problems:
        fail(name + ":\n  " + "\n  ".join(problems[:30]))
    print("ok: %s (%d weeks of history)" % (name, len(stats.get("history", {}).get("weeks", []))))


def check_the_checker(args, demo):
    """A page with a script, a console message, a fetched image and a wrong
    figure: the checks must find each."""
    bad = os.path.join(args.work, "bad.html")
    with open(os.path.join(demo, "stats.html"), encoding="utf-8") as f:
        good = f.read()
    spoilt = good.replace("default-src 'none'", "default-src *")
    spoilt = spoilt.replace("</body>", "<script>console.error('boom')</script>"
                            "<img src=\"http://example.invalid/x.png\"></body>")
    spoilt = spoilt.replace('data-figure="calls/total">', 'data-figure="calls/total">9', 1)
    with open(bad, "w", encoding="utf-8") as f:
        f.write(spoilt)
    with open(os.path.join(demo, "stats.json"), encoding="utf-8") as f:
        stats = json.load(f)
    with open(os.path.join(demo, "WC30", "BULL1.BBS"), "rb") as f:
        bulletin = f.read()
    dom, console, requests = open_page(args.chromium, bad, args.work, "bad")
    problems = check_dom(dom, stats, bulletin)
    if not console:
        fail("the checker sees no console message of a page that writes one")
    if "http://example.invalid/x.png" not in requests:
        fail("the checker sees no request of a page that fetches an image")
    if not any("<script>" in p for p in problems) or not any("calls/total" in p for p in problems):
        fail("the checker sees no script element or no wrong figure: %s" % problems)
    # A page laid out wrong in every way the layout checks look for.
    with open(bad, "w", encoding="utf-8") as f:
        f.write(good.replace("</style>", "pre.screen{line-height:1.6;color:#f0f;white-space:pre-wrap}pre.screen .cells{display:inline}"
                             "figure.chart *{font-size:8px!important}footer{color:#bbb}</style>", 1)
                .replace("</main>", "<h1>Another</h1><div style=\"width:2000px\">wide</div></main>", 1))
    problems = check_layout(measure(args.chromium, bad, args.work, "bad", 390), stats, 390)
    problems += line_gaps(args.chromium, bad, args.work, "bad", 390, (1,))
    for kind in ("wider than the window", "drawn at", "contrast", "2 h1", "lines wrapped", "a gap of",
                 "not white on black", "pixel rows of its vertical line are dark"):
        if not any(kind in p for p in problems):
            fail("the checker does not see %r in a page made to show it: %s" % (kind, problems))


def main():
    parser = argparse.ArgumentParser()
    for option in ("--verla", "--year-maker", "--chromium", "--source", "--work", "--pictures"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    for d in (args.work, args.pictures):
        os.makedirs(d, exist_ok=True)
    args.work = os.path.abspath(args.work)
    args.pictures = os.path.abspath(args.pictures)

    demo = os.path.join(args.work, "demo-board")
    make_board(demo, os.path.join(args.source, "demo", "WC30", "ACTIVITY.001"))
    run_verla(args.verla, demo, [])
    check_the_checker(args, demo)
    check_page(args, demo, "stats-page-demo")

    year = os.path.join(args.work, "year-board")
    make_board(year, None, backup_drive=1)
    made = subprocess.run([args.year_maker, year, "--seed", "3"], capture_output=True, text=True, timeout=120)
    if made.returncode != 0:
        fail("make_backup_year: " + made.stderr)
    weeks = {w: int(n) for w, n in (line.split() for line in made.stdout.splitlines())}
    backups = [n for n in os.listdir(os.path.join(year, "A:")) if n.endswith(".log")]
    # 52 Sundays of backups, some twice; names that stand for two dates hold both.
    if len(backups) < 48 or "1112026.log" not in backups:
        fail("the year has %d backup files" % len(backups))
    run_verla(args.verla, year, ["--history"])
    check_page(args, year, "stats-page-year", weeks)


if __name__ == "__main__":
    main()
