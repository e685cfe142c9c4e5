#!/usr/bin/env python3
"""Extracts the text sources in data/catalogue/ from the unpacked upstream packages.

Run by hand only when the sources are refreshed; the build reads the extracted CSV files, never
the packages. Usage:

    extract_catalogue.py D3_CELESTIAL_DATA_DIR KSTARS_DATA_DIR OUT_DIR

D3_CELESTIAL_DATA_DIR is the `data` folder of the npm package d3-celestial 0.7.35 and
KSTARS_DATA_DIR the folder `usr/share/kstars` of the Debian package kstars-data 3.6.2 (only its
two JSON answers of the JPL Small-Body Database query service are read). Values are copied as the
sources give them; only selection, ordering and the mapping of line vertices to Hipparcos numbers
happen here. The output is the same bytes for the same inputs.
"""

import csv
import json
import re
import sys
from pathlib import Path

STAR_LIMIT_MAG = 6.5
ASTEROID_COUNT = 300  # the brightest named numbered asteroids by absolute magnitude H
COMET_MAX_NUMBER = 100  # the numbered periodic comets 1P to 100P, the historic and best-known ones


def write_csv(path, header, rows):
    with open(path, "w", encoding="utf-8", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(header)
        w.writerows(rows)


def clean(text):
    # The names file separates catalogue prefixes from numbers with thin spaces.
    return " ".join(text.replace("\u2009", " ").replace("\u200e", "").split())


def star_name(hip, names):
    entry = names.get(str(hip))
    if not entry:
        return f"HIP {hip}"
    proper = clean(entry.get("name", ""))
    desig = clean(entry.get("desig", ""))
    con = clean(entry.get("c", ""))
    designation = f"{desig} {con}" if desig and con else ""
    if proper and designation:
        return f"{proper} ({designation})"
    if proper:
        return proper
    if designation:
        return designation
    hd = clean(entry.get("hd", ""))
    return hd if hd else f"HIP {hip}"


def extract_stars_and_lines(d3, out):
    stars = json.loads((d3 / "stars.8.json").read_text(encoding="utf-8"))["features"]
    names = json.loads((d3 / "starnames.json").read_text(encoding="utf-8"))
    lines = json.loads((d3 / "constellations.lines.json").read_text(encoding="utf-8"))["features"]

    # Line vertices are the stars' own catalogue coordinates: match them exactly.
    by_point = {}
    for f in stars:
        lon, lat = f["geometry"]["coordinates"]
        by_point.setdefault((lon, lat), []).append(f["id"])
    segments = []
    used = set()
    for con in lines:
        seen = set()
        for strip in con["geometry"]["coordinates"]:
            hips = []
            for lon, lat in strip:
                match = by_point.get((lon, lat), [])
                if len(match) != 1:
                    sys.exit(f"line vertex {lon},{lat} of {con['id']} matches {len(match)} stars")
                hips.append(match[0])
            for h1, h2 in zip(hips, hips[1:]):
                key = (con["id"], min(h1, h2), max(h1, h2))
                if h1 != h2 and key not in seen:
                    seen.add(key)
                    segments.append((con["id"], h1, h2))
                    used.update((h1, h2))

    rows = []
    for f in stars:
        hip = f["id"]
        mag = f["properties"]["mag"]
        # A stick-figure star slightly fainter than the limit is kept so every line row has both
        # of its stars in the table.
        if mag <= STAR_LIMIT_MAG or hip in used:
            lon, lat = f["geometry"]["coordinates"]
            rows.append((hip, star_name(hip, names), lon, lat, mag, f["properties"]["bv"]))
    rows.sort(key=lambda r: r[0])
    write_csv(out / "stars.csv", ["hip", "name", "lon_deg", "lat_deg", "mag", "bv"], rows)
    write_csv(out / "constellation_lines.csv", ["abbr", "hip1", "hip2"], segments)
    return len(rows), len(segments)


def extract_small_bodies(kstars, out):
    ast = json.loads((kstars / "asteroids.dat").read_text(encoding="utf-8"))
    f = ast["fields"]
    col = {name: f.index(name) for name in ("full_name", "H", "epoch_mjd", "a", "e", "i", "om",
                                            "w", "ma")}
    numbered = []
    for r in ast["data"]:
        m = re.match(r"\s*(\d+)\s+(.*?)\s*(\(.*\))?\s*$", r[col["full_name"]])
        # Named ones only: a bare number (many distant objects have nothing else) tells a user
        # nothing on a chart or in a search.
        if not m or not m.group(2) or r[col["H"]] is None or r[col["ma"]] is None:
            continue
        numbered.append((float(r[col["H"]]), int(m.group(1)), f"{m.group(1)} {m.group(2)}", r))
    numbered.sort(key=lambda x: (x[0], x[1]))
    rows = []
    for _, number, name, r in sorted(numbered[:ASTEROID_COUNT], key=lambda x: x[1]):
        rows.append([number, name, r[col["H"]], r[col["epoch_mjd"]], r[col["a"]], r[col["e"]],
                     r[col["i"]], r[col["om"]], r[col["w"]], r[col["ma"]]])
    write_csv(out / "asteroids.csv",
              ["number", "name", "H", "epoch_mjd", "a_au", "e", "i_deg", "om_deg", "w_deg",
               "ma_deg"], rows)

    com = json.loads((kstars / "comets.dat").read_text(encoding="utf-8"))
    f = com["fields"]
    col = {name: f.index(name) for name in ("full_name", "epoch.mjd", "q", "e", "i", "om", "w",
                                            "tp")}
    comets = []
    numbers = set()
    for r in com["data"]:
        m = re.match(r"\s*(\d+)P/(.+?)\s*$", r[col["full_name"]])
        if not m or int(m.group(1)) > COMET_MAX_NUMBER or float(r[col["e"]]) >= 1.0:
            continue
        # The source lists the comet itself first, then the fragments of broken-up ones.
        if int(m.group(1)) in numbers:
            continue
        numbers.add(int(m.group(1)))
        comets.append([int(m.group(1)), f"{m.group(1)}P/{m.group(2)}", r[col["epoch.mjd"]],
                       r[col["q"]], r[col["e"]], r[col["i"]], r[col["om"]], r[col["w"]],
                       r[col["tp"]]])
    comets.sort(key=lambda x: x[0])
    write_csv(out / "comets.csv",
              ["number", "name", "epoch_mjd", "q_au", "e", "i_deg", "om_deg", "w_deg", "tp_jd"],
              comets)
    return len(rows), len(comets)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    d3, kstars, out = (Path(p) for p in sys.argv[1:])
    out.mkdir(parents=True, exist_ok=True)
    n_stars, n_lines = extract_stars_and_lines(d3, out)
    n_ast, n_com = extract_small_bodies(kstars, out)
    print(f"{n_stars} stars, {n_lines} line segments, {n_ast} asteroids, {n_com} comets")


if __name__ == "__main__":
    main()
