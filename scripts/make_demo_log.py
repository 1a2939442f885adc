#!/usr/bin/env python3
"""Writes demo/WC30/ACTIVITY.001, a made-up week of a small board's activity log.

Every caller is invented. The same script always writes the same bytes:
run it again after changing it and commit the file it writes.
"""
import os
import random

FIRST = ["Ada", "Bo", "Cal", "Dot", "Eli", "Fay", "Gus", "Ivy", "Jo", "Kit",
         "Lu", "Ned", "Ora", "Pip", "Rue", "Sid", "Tam", "Monty"]
LAST = ["Quill", "Tern", "Wren", "Fenn", "Marsh", "Brook", "Heath", "Stone",
        "Reed", "Vale", "Birch", "Holt", "Pike", "Lark", "Moss", "Crane"]
DAYS = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"]
SPEEDS = ["300", "1200", "2400", "9600", "14400"]
PROTOCOLS = ["Zmodem", "Ymodem", "Ymodem/G", "Xmodem", "Xmodem/CRC", "Xmodem/1K"]
FILES = ["SPIN.ZIP", "TIDE.TXT", "REEF.ARC", "GALE.LZH", "FERN.ZIP",
         "DUNE.EXE", "KELP.ZIP", "MOOR.ARC", "SLATE.TXT", "COVE.ZIP"]
LOGOFFS = ["Signed off NORMALLY.", "DROPPING CARRIER.", "Time limit EXCEEDED",
           "Logged OFF by the SYSOP", "Auto logoff, no activity"]
REFUSALS = ["Name {who} found in BADNAMES.LST", "Birthdate error by {who}",
            "Phone number error by {who}", "Incorrect password given by {who}"]


def main():
    rnd = random.Random(1994)
    lines = []
    sessions = 84  # a week, twelve a day
    for k in range(sessions):
        day = k // 12
        hour = (k * 7) % 24          # every hour of the day comes round
        minute = rnd.randrange(0, 30)
        date = "03/%02d/94" % (6 + day)
        who = "%s %s" % (rnd.choice(FIRST), rnd.choice(LAST))

        def at(m):
            return "%02d:%02d" % (hour, min(m, 59))

        if k % 9 == 4:
            lines.append("%s %s" % (at(minute), REFUSALS[(k // 9) % 4].format(who=who)))
            continue
        if k % 7 == 3:
            lines.append("%s * New user %s" % (at(minute), who))
        how = "locally" if k % 11 == 5 else "at %s bps" % SPEEDS[k % 5]
        lines.append("%s %s %s [%d] - %s logged on %s"
                     % (DAYS[day], date, at(minute), 1 + k % 3, who, how))
        m = minute
        for e in range(rnd.randrange(1, 6)):
            m += rnd.randrange(1, 5)
            kind = (k + e * 5) % 12
            f = rnd.choice(FILES)
            proto = PROTOCOLS[(k + e) % 6]
            if kind in (0, 1):
                local = " locally" if how == "locally" else ""
                lines.append("%s * File %s downloaded%s with %s" % (at(m), f, local, proto))
            elif kind == 2:
                lines.append("%s * File %s UPLOADED with %s" % (at(m), f, proto))
            elif kind == 3:
                lines.append("%s * %d line message left to %s %s"
                             % (at(m), rnd.randrange(1, 40), rnd.choice(FIRST), rnd.choice(LAST)))
            elif kind == 4:
                lines.append("%s * DOOR #: %d opened" % (at(m), 1 + (k + e) % 5))
            elif kind == 5:
                lines.append("%s * Bulletin %d read" % (at(m), rnd.randrange(1, 9)))
            elif kind == 6:
                lines.append("%s * Paged the SysOp" % at(m))
            elif kind == 7:
                lines.append("%s * Compressed file view of %s" % (at(m), f))
            elif kind == 8:
                lines.append("%s * QUES questionnaire answered" % at(m))
            elif kind == 9:
                lines.append("%s Newsletter read" % at(m))
            elif kind == 10:
                lines.append("%s * Over download ratio, %s refused" % (at(m), f))
            else:
                lines.append("%s * DOOR #: %d opened" % (at(m), 1 + k % 5))
        m += 1
        lines.append("%s Time Logged: %d minutes" % (at(m), m - minute))
        lines.append("%s %s" % (at(m), LOGOFFS[k % 5]))

    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "demo", "WC30", "ACTIVITY.001")
    with open(out, "wb") as f:
        f.write("".join(line + "\r\n" for line in lines).encode("ascii"))
    print("%s: %d lines" % (out, len(lines)))


if __name__ == "__main__":
    main()
