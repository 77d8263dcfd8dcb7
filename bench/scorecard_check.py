#!/usr/bin/python3
"""A plain scorecard written from the README's words, for the side-by-side benchmark.

It reads pages written by dump_pages (one folder per day), parses each with lxml and scores
three of the six events (NEW BREAKOUT, NEAR 52W HIGH, Top 10 entry), which need only the page,
the rank and the 52-week store: the signals and the volume surge need the scan engine's memory,
so this script does less work than tickmere-scorecard. Horizons 5, 15, 30 and 60 minutes at the
first later page of the same run at or after that time where the symbol is listed; Day close at
the symbol's last listed page of the day; the Top 100 baseline once per page with an event.

Usage: scorecard_check.py DAY_FOLDER...
"""
import json
import statistics
import sys
from bisect import bisect_left
from pathlib import Path

from lxml import html

HORIZONS = [5, 15, 30, 60]
KINDS = ["NEW BREAKOUT", "NEAR 52W HIGH", "Top 10 entry"]


def number(text):
    text = text.strip().replace(",", "")
    try:
        return float(text)
    except ValueError:
        return 0.0


def rows_of(page):
    doc = html.fromstring(page)
    quotes = []
    for tr in doc.xpath("//table//tr"):
        cells = tr.xpath("./td")
        if len(cells) < 11:
            continue
        symbol = cells[0].text_content().strip().upper()
        quotes.append((symbol, number(cells[7].text_content()), number(cells[10].text_content())))
    quotes.sort(key=lambda q: -q[2])  # ranked by volume, stable
    return quotes


def score_day(folder, events, baseline):
    index = (folder / "pages.txt").read_text().split("\n")
    stores = {}
    times, runs, prices, tops, found = [], [], [], [], []
    previous = None
    for n, line in enumerate(l for l in index if l):
        micros, start, store = line.split()
        if store not in stores:
            data = json.loads((folder / f"store-{store}.json").read_text()) if store != "-1" else {}
            stores[store] = {k: float(v.get("week_high", 0) or 0) for k, v in data.items()}
        highs = stores[store]
        quotes = rows_of((folder / f"{n:05d}.html").read_bytes())
        if start == "1" or previous is None:
            runs.append(n)
            previous = None
            was_breakout = {}
        times.append(int(micros) / 60e6)
        prices.append({s: p for s, p, _ in quotes if p > 0})
        tops.append([s for s, _, _ in quotes[:100]])
        state = {}
        kinds_here = set()
        for rank, (symbol, price, _) in enumerate(quotes, 1):
            high = highs.get(symbol, 0.0)
            breakout = high > 0 and price > 0 and price >= high - 1e-9
            near = high > 0 and price > 0 and not breakout and abs(price - high) / high * 100 <= 1.0
            state[symbol] = (rank, near)
            if breakout and not was_breakout.get(symbol, False):
                found.append(("NEW BREAKOUT", n, symbol))
                kinds_here.add("NEW BREAKOUT")
            was_breakout[symbol] = breakout
            if previous is None:
                continue
            before = previous.get(symbol)
            if near and not (before and before[1]):
                found.append(("NEAR 52W HIGH", n, symbol))
                kinds_here.add("NEAR 52W HIGH")
            if rank <= 10 and (before is None or before[0] > 10):
                found.append(("Top 10 entry", n, symbol))
                kinds_here.add("Top 10 entry")
        for kind in kinds_here:
            for symbol in tops[n]:
                baseline[kind].append((len(found), n, symbol, folder))
        previous = state

    def run_end(n):
        later = [r for r in runs if r > n]
        return later[0] if later else len(times)

    def changes(n, symbol):
        start = prices[n].get(symbol, 0.0)
        out = []
        if start <= 0:
            return [None] * 5
        end = run_end(n)
        for h in HORIZONS:
            j = max(bisect_left(times, times[n] + h, n + 1), n + 1)
            value = None
            while j < end:
                if symbol in prices[j]:
                    value = (prices[j][symbol] - start) / start * 100
                    break
                j += 1
            out.append(value)
        last = None
        for j in range(len(times) - 1, n, -1):
            if symbol in prices[j]:
                last = (prices[j][symbol] - start) / start * 100
                break
        out.append(last)
        return out

    for kind, n, symbol in found:
        events[kind].append(changes(n, symbol))
    for kind in KINDS:
        day_base = [b for b in baseline[kind] if b[3] == folder]
        baseline[kind] = [b for b in baseline[kind] if b[3] != folder]
        baseline[kind + " done"].extend(changes(n, s) for _, n, s, _ in day_base)


def figures(values):
    values = [v for v in values if v is not None]
    if not values:
        return "0 --"
    rises = sum(1 for v in values if v > 0) / len(values) * 100
    return f"{len(values)} {rises:.2f}% {statistics.median(values):+.2f}%"


def main():
    events = {k: [] for k in KINDS}
    baseline = {k: [] for k in KINDS}
    baseline.update({k + " done": [] for k in KINDS})
    for folder in sys.argv[1:]:
        score_day(Path(folder), events, baseline)
    names = [f"{h} min" for h in HORIZONS] + ["Day close"]
    for kind in KINDS:
        for h, name in enumerate(names):
            print(kind, name, figures(c[h] for c in events[kind]), "| Top 100",
                  figures(c[h] for c in baseline[kind + " done"]))


if __name__ == "__main__":
    main()
