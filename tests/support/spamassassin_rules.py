"""Scores one message file with Debian's SpamAssassin, local tests only (no
DNS, no network, no Bayes), and prints what it found:

    score <total points>
    <RULE> <points>          (one line per rule that fired, sorted by name)

Exits 0 when SpamAssassin ran, 2 when it did not (its error on stderr).
SpamAssassin's per-user files go to a temporary home, never the caller's.

Run with Debian's interpreter: /usr/bin/python3 spamassassin_rules.py MESSAGE
"""

import email
import email.policy
import os
import re
import subprocess
import sys
import tempfile

# A line of the report's table: points, rule name, description.
REPORT_LINE = re.compile(rb"^\s*(-?\d+(?:\.\d+)?)\s+([A-Z0-9_]+)\s")
STATUS_SCORE = re.compile(r"\bscore=(-?\d+(?:\.\d+)?)")
STATUS_TESTS = re.compile(r"\btests=([A-Za-z0-9_,]*)")


def run_spamassassin(message, home):
    command = ["spamassassin", "-L", "-t", "-p", os.path.join(home, "user_prefs"),
               "--cf=use_bayes 0", "--cf=bayes_auto_learn 0"]
    env = dict(os.environ, HOME=home)
    return subprocess.run(command, input=message, capture_output=True, env=env, timeout=120)


def points_by_rule(report):
    points = {}
    for line in report.splitlines():
        match = REPORT_LINE.match(line)
        if match:
            points[match.group(2).decode("ascii")] = match.group(1).decode("ascii")
    return points


def main(path):
    with open(path, "rb") as handle:
        message = handle.read()
    with tempfile.TemporaryDirectory() as home:
        result = run_spamassassin(message, home)
    if result.returncode != 0 or not result.stdout:
        sys.stderr.write(result.stderr.decode("utf-8", "replace"))
        return 2
    scored = email.message_from_bytes(result.stdout, policy=email.policy.compat32)
    # SpamAssassin folds the list of tests after its commas.
    status = re.sub(r",\s+", ",", " ".join(str(scored.get("X-Spam-Status", "")).split()))
    score = STATUS_SCORE.search(status)
    tests = STATUS_TESTS.search(status)
    if not score or not tests:
        sys.stderr.write("no X-Spam-Status in SpamAssassin's output\n")
        return 2
    points = points_by_rule(result.stdout)
    print("score", score.group(1))
    for rule in sorted(r for r in tests.group(1).split(",") if r and r != "none"):
        print(rule, points.get(rule, "0.0"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
