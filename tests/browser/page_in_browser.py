#!/usr/bin/env python3
"""The statistics page in headless Chromium.

For the demo board (with a board file whose credit line and door names hold
markup) and for a made-up board with a year of weekly backups (--history):
verla --batch writes the statistics file and page; Chromium opens the page
from the disk, takes screenshots at 1280 and 390 pixels wide, and dumps its
DOM while a net log records every request. The test fails on any console
message, on any request of the page that is not the file itself, on any
element that could fetch or run something, and on any figure in the DOM that
differs from the statistics file. A page made to break each rule is checked
first, so a checker that cannot see a fault fails too.
"""
import argparse
import html.parser
import json
import os
import shutil
import subprocess
import sys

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


def screenshots(chromium, page, work, pictures, name):
    for width in WIDTHS:
        out = os.path.join(pictures, "%s-%d.png" % (name, width))
        profile = os.path.join(work, "%s-%d-profile" % (name, width))
        done = subprocess.run(chromium_base(chromium, profile) + ["--window-size=%d,%d" % (width, HEIGHT),
                                                                 "--screenshot=" + out, "file://" + page],
                              capture_output=True, text=True, timeout=120)
        if done.returncode != 0 or not os.path.exists(out) or os.path.getsize(out) < 10000:
            fail("no screenshot %s: %s" % (out, done.stderr[-2000:]))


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
    if problems:
        fail(name + ":\n  " + "\n  ".join(problems[:20]))
    screenshots(args.chromium, page, args.work, args.pictures, name)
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
