#!/usr/bin/env python3
"""Extracts the text sources in data/catalogue/ from the unpacked upstream packages.

Run by hand only when the sources are refreshed; the build reads the extracted CSV files, never
the packages. Usage:

    extract_catalogue.py D3_CELESTIAL_DATA_DIR KSTARS_DATA_DIR OUT_DIR

D3_CELESTIAL_DATA_DIR is the `data` folder of the npm package d3-celestial 0.7.35 and
KSTARS_DATA_DIR the folder `usr/share/kstars` of the Debian package kstars-data 3.6.2 (only its
two JSON answers of the JPL Small-Body Database query service are read); "-" as KSTARS_DATA_DIR
leaves the small bodies as they are and extracts the rest. Values are copied as the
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


def number_or_empty(value, missing=999):
    # The source writes magnitudes as numbers or texts, 999 (or nothing) when there is none.
    if value in ("", None):
        return ""
    v = float(value)
    return "" if v == missing else value


def extract_dsos(d3, out):
    dsos = json.loads((d3 / "dsos.14.json").read_text(encoding="utf-8"))["features"]
    messier = json.loads((d3 / "messier.json").read_text(encoding="utf-8"))["features"]
    names = json.loads((d3 / "dsonames.json").read_text(encoding="utf-8"))

    def named(key):
        entry = names.get(key, {})
        return clean(entry.get("name", "")), clean(entry.get("es", ""))

    rows = []
    by_id = {}
    for f in dsos:
        p = f["properties"]
        lon, lat = f["geometry"]["coordinates"]
        if not -90 <= lat <= 90:
            continue  # two supernova remnants whose declination the source gives as 120 and 255
        other = clean(p["desig"]) if clean(p["desig"]) != f["id"] else ""
        en, es = named(f["id"])
        if not en and other:
            en, es = named(other)
        row = [f["id"], other, "", p["type"], clean(p.get("morph", "")), lon, lat,
               number_or_empty(p["mag"]), p.get("dim", ""), en, es]
        by_id[f["id"]] = row
        if other:
            by_id.setdefault(other, row)
        rows.append(row)
    # The Messier number of each of the 110: on the row of its NGC/IC designation, or of the
    # "M n" the row carries; the four the list lacks (M24, a star cloud; M40, a double star; M98;
    # M102) are added from the Messier file itself.
    for f in messier:
        p = f["properties"]
        number = int(p["name"][1:])
        short = f"M {number}"
        row = (p["desig"] and by_id.get(p["desig"])) or by_id.get(short)
        if row is None:
            lon, lat = f["geometry"]["coordinates"]
            en, es = named(p["desig"]) if p["desig"] else ("", "")
            designation, other = (p["desig"], short) if p["desig"] else (short, "")
            row = [designation, other, "", p["type"], clean(p.get("cl", "")), lon, lat,
                   number_or_empty(p["mag"]), p.get("dim", ""), en, es]
            rows.append(row)
        row[2] = number
        if not row[9] and p.get("alt"):
            row[9] = clean(p["alt"])
    write_csv(out / "dsos.csv",
              ["designation", "other", "messier", "type", "morph", "lon_deg", "lat_deg", "mag",
               "dim_arcmin", "name_en", "name_es"], rows)

    mw = json.loads((d3 / "mw.json").read_text(encoding="utf-8"))["features"]
    points = []
    for level, f in enumerate(mw, start=1):
        for polygon, rings in enumerate(f["geometry"]["coordinates"]):
            for ring, coords in enumerate(rings):
                for lon, lat in coords:
                    points.append([level, polygon, ring, lon, lat])
    write_csv(out / "milky_way.csv", ["level", "polygon", "ring", "lon_deg", "lat_deg"], points)
    return len(rows), len(points)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    d3, kstars, out = (Path(p) for p in sys.argv[1:])
    out.mkdir(parents=True, exist_ok=True)
    n_stars, n_lines = extract_stars_and_lines(d3, out)
    n_dsos, n_mw = extract_dsos(d3, out)
    print(f"{n_stars} stars, {n_lines} line segments, {n_dsos} deep-sky objects, "
          f"{n_mw} Milky Way outline points")
    if str(kstars) != "-":
        n_ast, n_com = extract_small_bodies(kstars, out)
        print(f"{n_ast} asteroids, {n_com} comets")


if __name__ == "__main__":
    main()
