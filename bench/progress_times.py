#!/usr/bin/python3
"""Runs bulkmail-send (the command line after the script's name), reads its
progress lines ("done/total ...") as they come and prints the rate of the
last tenth of the rows over the rate of the first tenth: a journal that
slows down as it grows shows as a value below 1. The program is started
from here so that no line waits in a pipe before it is timed."""
import subprocess
import sys
import time

marks = {}
total = 0
with subprocess.Popen(sys.argv[1:], stdout=subprocess.PIPE, text=True) as program:
    for line in program.stdout:
        head = line.split(" ", 1)[0]
        if "/" not in head:
            continue
        done, total = (int(part) for part in head.split("/"))
        marks.setdefault(done, time.monotonic())
if program.returncode != 0:
    sys.exit(f"bulkmail-send ended with {program.returncode}")
tenth = total // 10
points = sorted(marks)
if tenth == 0 or not points or points[-1] < total:
    sys.exit("the run did not finish")
first = marks[points[0]]
head_end = marks[min(p for p in points if p >= tenth)]
tail_start = marks[max(p for p in points if p <= total - tenth)]
head_rate = tenth / max(head_end - first, 1e-9)
tail_rate = tenth / max(marks[total] - tail_start, 1e-9)
print(f"{tail_rate / head_rate:.3f}")
