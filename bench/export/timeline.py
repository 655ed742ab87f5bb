#!/usr/bin/env python3
"""Sums up the export's timeline: `LUMETRIX_TIMELINE=1 LumetrixEdit --FolderExport ... 2>run.txt`,
then `timeline.py run.txt`. Prints how long each thread worked and waited over the run, and for each
photo when it was decoded, had its faces found, was retouched and saved, and how long the retouch
thread waited for it."""
import collections
import sys

at = collections.defaultdict(dict)  # event -> photo -> seconds
end = 0.0
for line in open(sys.argv[1], errors="replace"):
    parts = line.split()
    if len(parts) != 4 or parts[0] != "timeline":
        continue
    seconds, event, photo = float(parts[1]), parts[2], int(parts[3])
    at[event][photo] = seconds
    end = max(end, seconds)


def spans(begin, finish):
    return {n: at[finish][n] - at[begin][n] for n in at[begin] if n in at[finish]}


waits = spans("ret-wait", "ret-start")
work = spans("ret-start", "ret-end")
slot = spans("ret-end", "ret-saveslot")
print("run %.2f s" % end)
print("retouch thread: works %.2f s, waits for faces %.2f s, for a save to end %.2f s"
      % (sum(work.values()), sum(waits.values()), sum(slot.values())))
print("decoding: works %.2f s, held by the look-ahead %.2f s"
      % (sum(spans("dec-start", "dec-end").values()), sum(spans("dec-held", "dec-go").values())))
print("detection: works %.2f s, waits for a decoded photo %.2f s"
      % (sum(spans("det-start", "det-end").values()), sum(spans("det-wait", "det-start").values())))
print("saves: %.2f s in all (two may run at once)" % sum(spans("save-start", "save-end").values()))
print("photo  wait   decoded        faces          retouched      saved")
for n in sorted(at["ret-wait"]):
    cells = []
    for a, b in (("dec-start", "dec-end"), ("det-start", "det-end"), ("ret-start", "ret-end"),
                 ("save-start", "save-end")):
        cells.append("%6.3f-%6.3f" % (at[a][n], at[b][n]) if n in at[a] and n in at[b] else " " * 13)
    print("%5d %6.3f  %s" % (n, waits.get(n, 0.0), "  ".join(cells)))
