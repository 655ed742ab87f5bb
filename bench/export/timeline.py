#!/usr/bin/env python3
"""Sums up the export's timeline: `LUMETRIX_TIMELINE=1 LumetrixEdit --FolderExport ... 2>run.txt`,
then `timeline.py run.txt`. Prints how long each thread worked and waited over the run, and for each
photo when it was decoded, had its faces found, was retouched and saved, and how long the retouch
thread waited for it; then how long one step alone was at work (the other core idle, as far as the
export goes) and the stretches of over 20 ms when it was."""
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

# How many of the steps were at work at each moment: with one alone, the second core had nothing of
# the export's to do (the detector's own workers aside).
edges = []
for a, b, name in (("dec-start", "dec-end", "decoding"), ("det-start", "det-end", "detection"),
                   ("ret-start", "ret-end", "retouch"), ("save-start", "save-end", "save")):
    for n in at[a]:
        if n in at[b]:
            edges += [(at[a][n], 1, name, n), (at[b][n], -1, name, n)]
edges.sort()
working = collections.Counter()
busy = collections.Counter()  # how many steps at work -> seconds
alone = collections.Counter()  # step -> seconds at work alone
stretches = []
last = 0.0
for t, step, name, n in edges:
    active = [k for k in working if working[k]]
    count = sum(working.values())  # two saves at once are two threads
    busy[min(count, 2)] += t - last
    if count == 1:
        alone[active[0]] += t - last
        if t - last > 0.02:
            stretches.append("%.3f-%.3f %s" % (last, t, active[0]))
    last = t
    working[name] += step
busy[0] += end - last
print("no step at work %.2f s, one alone %.2f s (%s), two or more %.2f s"
      % (busy[0], busy[1], ", ".join("%s %.2f" % kv for kv in sorted(alone.items())), busy[2]))
print("one step alone over 20 ms: " + ("; ".join(stretches) or "none"))
