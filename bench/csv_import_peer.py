"""The peer of the CSV import benchmark: Python's csv module reads the same
file into a list of (name, email) pairs. Prints the seconds it took (the
interpreter's start not included) and the number of pairs."""
import csv
import sys
import time

start = time.perf_counter()
with open(sys.argv[1], encoding="utf-8-sig", newline="") as f:
    pairs = [(row[0], row[1]) for row in csv.reader(f)]
print(f"{time.perf_counter() - start:.6f} {len(pairs)}")
