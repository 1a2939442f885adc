#!/usr/bin/env python3
"""The RIP bulletin's drawing on the statistics page, as Chromium paints it.

verla --batch writes the demo board's RIP bulletin and the page; the page's
RIP picture is set alone at its own size (640 x 350 CSS pixels, one pixel a
RIP pixel) and Chromium's screenshot of it is read back pixel by pixel: the
frame, the panel, the diagonals and the button must show the EGA colours a
RIP terminal draws at those points, and the first page's text must stand in
the text window. Screenshots of the page's RIP part at 1280 and 390 pixels
wide go to the pictures folder. A picture with the frame's colours swapped
is checked first, so a checker that cannot see a fault fails too.
"""
import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import zlib

BLACK, GREY, DARK, WHITE = (0, 0, 0), (0xAA, 0xAA, 0xAA), (0x55, 0x55, 0x55), (0xFF, 0xFF, 0xFF)

# Points of the 640 x 350 screen and what a RIP terminal shows there.
POINTS = [
    ((5, 5), BLACK, "outside the frame"),
    ((15, 140), WHITE, "left edge"),
    ((320, 12), WHITE, "top edge"),
    ((625, 140), DARK, "right edge"),
    ((320, 268), DARK, "bottom edge"),
    ((25, 140), GREY, "light-grey bar, left"),
    ((320, 20), GREY, "light-grey bar, top"),
    ((615, 140), GREY, "light-grey bar, right"),
    ((320, 260), GREY, "light-grey bar, bottom"),
    ((40, 30), BLACK, "panel, upper left"),
    ((600, 250), BLACK, "panel, lower right"),
    ((25, 20), DARK, "diagonal at the upper left"),
    ((615, 20), DARK, "diagonal at the upper right"),
    ((25, 260), DARK, "diagonal at the lower left"),
    ((615, 260), DARK, "diagonal at the lower right"),
    ((320, 275), BLACK, "between the frame and the button"),
    ((320, 295), GREY, "button surface"),
    ((320, 280), WHITE, "button, bright bevel above"),
    ((12, 295), WHITE, "button, bright bevel left"),
    ((320, 310), DARK, "button, dark bevel below"),
    ((630, 295), DARK, "button, dark bevel right"),
    ((320, 330), BLACK, "below the button"),
]
# The text window: columns 5 to 85 and rows 4 to 30 of 7 x 8 pixel cells.
TEXT_WINDOW = (35, 32, 602, 255)


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def read_png(path):
    """The RGB pixels of an 8-bit RGB or RGBA PNG, as rows of tuples."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail(path + " is not a PNG")
    at, idat, width, height, kind = 8, b"", 0, 0, 0
    while at < len(data):
        length, tag = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if tag == b"IHDR":
            width, height, depth, kind = struct.unpack(">IIBB", body[:10])
            if depth != 8 or kind not in (2, 6) or body[12] != 0:
                fail("%s: PNG of depth %d, colour type %d, interlace %d" % (path, depth, kind, body[12]))
        elif tag == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    step = 3 if kind == 2 else 4
    stride = width * step
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind_of_filter, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = line[i - step] if i >= step else 0
            b = previous[i]
            c = previous[i - step] if i >= step else 0
            if kind_of_filter == 1:
                line[i] = (line[i] + a) & 255
            elif kind_of_filter == 2:
                line[i] = (line[i] + b) & 255
            elif kind_of_filter == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind_of_filter == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * step:x * step + 3]) for x in range(width)])
        previous = line
    return rows


def settings_record():
    """VERLA.SYS with the RIP bulletin on, no backup day."""
    b = bytearray(2706)

    def put(at, data):
        b[at:at + len(data)] = data

    put(0, b"\x0fFirst Name")
    put(16, b"\x0fLast Name")
    put(32, bytes([0, 0, 2, 0, 7, 1, 0]))
    put(39, b"\x1eC:\\WC30\\ACTIVITY.001")
    put(70, b"\x1eC:\\WC30\\BULL1.RIP")
    put(101, b"\x1eC:\\WC30\\BULL1.BBS")
    return bytes(b)


def chromium_shot(chromium, work, html, name, width, height):
    source = os.path.join(work, name + ".html")
    with open(source, "w", encoding="utf-8") as f:
        f.write(html)
    shot = os.path.join(work, name + ".png")
    profile = os.path.join(work, "profile-" + name)
    done = subprocess.run([chromium, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                           "--hide-scrollbars", "--force-device-scale-factor=1", "--user-data-dir=" + profile,
                           "--window-size=%d,%d" % (width, height), "--screenshot=" + shot,
                           "file://" + source], capture_output=True, text=True, timeout=120)
    if done.returncode != 0 or not os.path.exists(shot):
        fail("chromium could not take %s: %s" % (name, done.stderr[-2000:]))
    return shot


def alone(style, svg):
    """The picture alone at one CSS pixel a RIP pixel, at the window's corner."""
    return ("<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><style>" + style +
            "</style><style>html,body{margin:0;padding:0;background:#123456}"
            "svg.rip{width:640px!important;height:350px!important;display:block}</style></head><body>" +
            svg + "</body></html>")


def problems(pixels):
    found = []
    for (x, y), colour, what in POINTS:
        if pixels[y][x] != colour:
            found.append("%s at (%d, %d): %s, not %s" % (what, x, y, pixels[y][x], colour))
    left, top, right, bottom = TEXT_WINDOW
    text = [pixels[y][x] for y in range(top, bottom + 1) for x in range(left, right + 1) if pixels[y][x] != BLACK]
    if len(text) < 2000:
        found.append("the text window shows %d lit pixels, not the first page" % len(text))
    outside = [(x, y) for y in range(24, 257) for x in range(30, 611)
               if not (left <= x <= right and top <= y <= bottom) and pixels[y][x] not in (BLACK, DARK)]
    if outside:
        found.append("%d pixels of the panel outside the text window are lit, e.g. %s" % (len(outside), outside[0]))
    return found


def main():
    parser = argparse.ArgumentParser()
    for option in ("--verla", "--chromium", "--source", "--work", "--pictures"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    os.makedirs(args.pictures, exist_ok=True)
    board = os.path.join(args.work, "board")
    shutil.copytree(os.path.join(args.source, "demo"), board, symlinks=True)
    with open(os.path.join(board, "VERLA.SYS"), "wb") as f:
        f.write(settings_record())
    done = subprocess.run([args.verla, "--batch", "--html", "page.html"], cwd=board, capture_output=True, text=True,
                          timeout=120)
    if done.returncode != 0:
        fail("verla exited %d: %s%s" % (done.returncode, done.stdout, done.stderr))
    page = open(os.path.join(board, "page.html"), encoding="utf-8").read()
    svg = re.findall(r"<svg class=\"rip\".*?</svg>", page, re.S)
    if len(svg) != 1:
        fail("the page holds %d RIP pictures, not one" % len(svg))
    if "Not drawn" in page:
        fail("the page says a command of the RIP bulletin was not drawn")
    style = re.search(r"<style>(.*?)</style>", page, re.S).group(1)

    # The checker first: the frame's bright and dark edges swapped.
    swapped = svg[0].replace("#ffffff", "#tmp").replace("#555555", "#ffffff").replace("#tmp", "#555555")
    shot = chromium_shot(args.chromium, args.work, alone(style, swapped), "swapped", 640, 350)
    if not problems(read_png(shot)):
        fail("the checker did not see a picture with its edges swapped")

    shot = chromium_shot(args.chromium, args.work, alone(style, svg[0]), "rip-alone", 640, 350)
    found = problems(read_png(shot))
    if found:
        fail("the RIP picture as Chromium paints it:\n  " + "\n  ".join(found))
    shutil.copy(shot, os.path.join(args.pictures, "rip-bulletin.png"))

    # The page's RIP part at both widths, as a caller sees it.
    head = page[:page.index("<body>") + len("<body>")]
    part = page[page.index("<h2>The RIP bulletin"):page.index("</main>")]
    for width in (1280, 390):
        shot = chromium_shot(args.chromium, args.work, head + "<main>" + part + "</main></body></html>",
                             "rip-part-%d" % width, width, 900 if width > 500 else 500)
        shutil.copy(shot, os.path.join(args.pictures, "rip-part-%d.png" % width))
    print("RIP picture: %d points and the text window as a RIP terminal shows them" % len(POINTS))


if __name__ == "__main__":
    main()
