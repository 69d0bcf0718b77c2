"""Masks what may differ between two runs of the same solve in its log: the time stamp of each file
line and every duration (the time columns of the iteration table, "TotalTime=" of the node and dive
lines, "Initialise time", "Presolve time" and "Total time", timing totals such as "PR=0.25s")."""
import re

# The file sink's prefix: local date and time with milliseconds.
STAMP = re.compile(r"^\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\] ")
# A number written directly before "s": durations are the only such numbers in the log.
DURATION = re.compile(r"(?<![\w.])\d+(?:\.\d+)?(?:e[-+]?\d+)?s\b")


def mask_times(lines):
    """The lines with their time stamp removed and each duration replaced by "<t>"."""
    return [DURATION.sub("<t>", STAMP.sub("", line)) for line in lines]
