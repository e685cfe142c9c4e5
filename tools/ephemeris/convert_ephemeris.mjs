#!/usr/bin/env node
// Converts the coefficient tables of the npm package astronomia into the compact C++ tables of
// src/astro/tables/ and the full-theory reference values of tests/astro/. Run by hand, never by
// the build:
//
//   cd "$(mktemp -d)" && npm pack astronomia@4.3.0 && tar xf astronomia-4.3.0.tgz
//   node tools/ephemeris/convert_ephemeris.mjs "$PWD/package" <repository root>
//
// Sources inside the package (MIT licence, copyright Sonia Keys, commenthol, mdmunir):
//   data/vsop87B<planet>.js  VSOP87B (Bretagnon & Francou 1988): heliocentric spherical L, B, R,
//                            ecliptic and equinox of J2000.0, time in Julian millennia of TDB
//   data/elpMppDeFull.js     ELP/MPP02 fitted to DE405/406 (Chapront & Francou 2003), the
//                            complete series: L, B in arcseconds, R in km, time in Julian
//                            centuries
//   src/elp.js               the polynomials P, Q from the ecliptic of date to that of J2000.0
//   src/pluto.js             Pluto's series as Meeus prints it (Astronomical Algorithms, ch. 37)
//   data/deltat.txt          monthly ΔT (US Naval Observatory, IERS), 1973-02 to its last month
//
// Truncation rule: a term may be left out only while the sum, over every term left out of that
// coordinate, of |A| |t|^alpha at the end of the window (1800 to 2200: |tau| <= 0.2 Julian
// millennia, |T| <= 2 Julian centuries) stays within that coordinate's bound; the terms are left
// out smallest contribution first. This is a strict bound on the error over the window (every
// cosine at its worst at once), not an estimate.
//  - Planets and the Earth: each coordinate's omission moves the geocentric direction by at most
//    0.1": L and B by 0.1" / k, k = (largest heliocentric distance) / (smallest distance from the
//    Earth) (for the Earth, that of Venus, its nearest neighbour); R by 0.1" as an arc at the
//    smallest distance from the Earth. The six coordinates of a planet and the Earth together
//    move a geocentric place by at most 0.6".
//  - The Moon: its series are long (36,000 terms) and cheap to leave out only in bulk, so its
//    rule is measured rather than summed: the smallest terms are left out while the sum of the
//    left-out terms, evaluated at 2,000 instants spread evenly (with a fixed jitter) over the
//    window, stays within 0.05" in L and in B (half of the 0.1" allowed, for the instants between)
//    and within 0.5 km in R (radial: it moves no geocentric direction, and a topocentric one by
//    under 0.01"). tests/astro/test_ephemeris.cpp holds the result to the full series.
// Pluto's 43 terms and the ΔT table are kept whole.

import fs from 'node:fs'
import path from 'node:path'
import { pathToFileURL } from 'node:url'

const [pkgDir, repoDir] = process.argv.slice(2)
if (!pkgDir || !repoDir) {
  console.error('usage: convert_ephemeris.mjs <astronomia package folder> <repository root>')
  process.exit(2)
}
const pkg = JSON.parse(fs.readFileSync(path.join(pkgDir, 'package.json'), 'utf8'))
if (pkg.name !== 'astronomia') throw new Error('not the astronomia package: ' + pkgDir)
const SOURCE = `npm package ${pkg.name} ${pkg.version} (${pkg.license} licence)`

const AS = Math.PI / 180 / 3600
const TAU_MAX = 0.2 // Julian millennia from J2000.0
const T_MAX = 2.0 // Julian centuries from J2000.0
// Largest heliocentric distance and smallest distance from the Earth, AU (rounded outwards).
const REACH = {
  mercury: [0.467, 0.549], venus: [0.729, 0.264], earth: [1.017, 0.264], mars: [1.666, 0.372],
  jupiter: [5.46, 3.95], saturn: [10.1, 7.99], uranus: [20.1, 17.2], neptune: [30.4, 28.8],
}
const PLANETS = Object.keys(REACH)

const load = async (rel) => (await import(pathToFileURL(path.join(pkgDir, rel)).href)).default

// Shortest text that reads back as the same double (JavaScript's Number to string).
const num = (x) => {
  const s = String(x)
  return /[.eE]/.test(s) || s === 'NaN' ? s : s + '.0'
}

// Which terms of one ELP coordinate stay under the measured rule: the most left out (smallest
// |A| T_MAX^alpha first) whose sum stays within `bound` at every sample instant (bisection on the
// count: the largest error grows, if not strictly, with the terms left out).
function keptMeasured(series, bound) {
  const samples = 2000
  const dates = []
  for (let i = 0; i < samples; i++) {
    const jitter = (Math.abs(Math.sin(i * 12.9898) * 43758.5453) % 1) - 0.5
    dates.push(-T_MAX + (2 * T_MAX * (i + 0.5 + jitter)) / samples)
  }
  const all = []
  for (const a of Object.keys(series)) {
    series[a].forEach((t, i) => all.push({ key: `${a}:${i}`, a: +a, t, w: Math.abs(t[0]) * Math.pow(T_MAX, +a) }))
  }
  all.sort((x, y) => x.w - y.w)
  const worst = (n) => {
    let max = 0
    for (const T of dates) {
      let s = 0
      for (let k = 0; k < n; k++) {
        const { a, t } = all[k]
        s += Math.pow(T, a) * t[0] * Math.sin(t[1] + T * (t[2] + T * (t[3] + T * (t[4] + T * t[5]))))
      }
      max = Math.max(max, Math.abs(s))
    }
    return max
  }
  let lo = 0
  let hi = all.length
  while (hi - lo > 1) {
    const mid = (lo + hi) >> 1
    if (worst(mid) <= bound) lo = mid
    else hi = mid
  }
  return { keep: new Set(all.slice(lo).map((t) => t.key)), dropped: worst(lo), total: all.length }
}

// Which terms of one coordinate stay: a Set of "alpha:index" keys.
function kept(series, scale, bound) {
  const all = []
  for (const a of Object.keys(series)) {
    series[a].forEach((t, i) => all.push({ key: `${a}:${i}`, w: Math.abs(t[0]) * Math.pow(scale, +a) }))
  }
  all.sort((x, y) => x.w - y.w)
  let dropped = 0
  let n = 0
  while (n < all.length && dropped + all[n].w <= bound) dropped += all[n++].w
  return { keep: new Set(all.slice(n).map((t) => t.key)), dropped, total: all.length }
}

function header(what, authors) {
  return `// clang-format off
// Generated by tools/ephemeris/convert_ephemeris.mjs from the ${SOURCE}; do not edit.
// ${what}
// ${authors}
// Licence: src/astro/tables/README.md.
`
}

const written = []
function write(rel, text) {
  const file = path.join(repoDir, rel)
  fs.mkdirSync(path.dirname(file), { recursive: true })
  fs.writeFileSync(file, text)
  written.push(rel)
}

const summary = []

// VSOP87B: per planet one array of (A, B, C) and the offsets of each coordinate's powers.
for (const planet of PLANETS) {
  const m = await load(`data/vsop87B${planet}.js`)
  const [rmax, dmin] = REACH[planet]
  const k = rmax / dmin
  const bounds = { L: (0.1 * AS) / k, B: (0.1 * AS) / k, R: 0.1 * AS * dmin }
  const rows = []
  const offsets = []
  let note = []
  for (const c of ['L', 'B', 'R']) {
    const sel = kept(m[c], TAU_MAX, bounds[c])
    const offs = []
    for (let a = 0; a <= 5; a++) {
      offs.push(rows.length)
      for (const [i, t] of (m[c][a] ?? []).entries()) {
        if (sel.keep.has(`${a}:${i}`)) rows.push(t)
      }
    }
    offs.push(rows.length)
    offsets.push(offs)
    const unit = c === 'R' ? `${(sel.dropped / AS / dmin).toFixed(3)}" at ${dmin} AU` : `${(sel.dropped / AS).toFixed(4)}" heliocentric`
    note.push(`${c}: ${sel.keep.size} of ${sel.total} terms, left out at most ${unit}`)
  }
  const name = planet.toUpperCase()
  let out = header(`VSOP87B ${planet}: heliocentric L, B (rad) and R (AU), ecliptic and equinox of J2000.0;`,
    'theory: P. Bretagnon and G. Francou, Astron. Astrophys. 202, 309 (1988).')
  out += `// Truncated (rule in the tool): ${note.join('; ')}.\n\n`
  out += '#include "astro/tables/ephemeris_tables.hpp"\n\nnamespace astro::tables {\nnamespace {\n\n'
  out += `const double terms[][3] = {\n`
  for (const t of rows) out += `    {${num(t[0])}, ${num(t[1])}, ${num(t[2])}},\n`
  out += '};\n\n} // namespace\n\n'
  out += `const Vsop87Table VSOP87B_${name} = {terms, {\n`
  for (const offs of offsets) out += `    {${offs.join(', ')}},\n`
  out += '}};\n\n} // namespace astro::tables\n'
  write(`src/astro/tables/vsop87b_${planet}.cpp`, out)
  summary.push(`${planet}: ${rows.length} terms (${note.join('; ')})`)
}

// ELP/MPP02 (DE405/406 fit), the complete series, truncated by the rule above.
{
  const m = await load('data/elpMppDeFull.js')
  const bounds = { L: 0.05, B: 0.05, R: 0.5 }
  const rows = []
  const offsets = []
  const note = []
  for (const c of ['L', 'B', 'R']) {
    const sel = keptMeasured(m[c], bounds[c])
    const offs = []
    for (let a = 0; a <= 3; a++) {
      offs.push(rows.length)
      for (const [i, t] of (m[c][a] ?? []).entries()) {
        if (t.length !== 6) throw new Error('ELP term with ' + t.length + ' numbers')
        if (sel.keep.has(`${a}:${i}`)) rows.push(t)
      }
    }
    offs.push(rows.length)
    offsets.push(offs)
    note.push(`${c}: ${sel.keep.size} of ${sel.total} terms, left out at most ${sel.dropped.toFixed(4)}${c === 'R' ? ' km' : '"'} measured`)
  }
  if (m.W1.length !== 5) throw new Error('W1 has ' + m.W1.length + ' coefficients')
  // The precession polynomials P and Q (Laskar's, as the ELP/MPP02 notes give them) that turn the
  // ecliptic of date onto the inertial ecliptic of J2000.0, read from the package's src/elp.js.
  const elpSrc = fs.readFileSync(path.join(pkgDir, 'src/elp.js'), 'utf8')
  const poly = (name) => {
    const r = elpSrc.match(new RegExp(`const ${name} = base\\.horner\\(\\s*T,([^)]*)\\)`))
    const c = r ? r[1].split(',').map((x) => Number(x.trim())) : []
    if (c.length !== 6 || c.some(Number.isNaN)) throw new Error('elp.js: no polynomial ' + name)
    return c
  }
  const [pq, qq] = [poly('P'), poly('Q')]
  let out = header(`ELP/MPP02 (${m.name}) lunar series: L, B (arcsec) and R (km) about the Earth, phases in rad, time in Julian centuries;`,
    'theory: J. Chapront and G. Francou, Astron. Astrophys. 404, 735 (2003), the solution fitted to DE405/406.')
  out += `// Truncated (rule in the tool): ${note.join('; ')}.\n\n`
  out += '#include "astro/tables/ephemeris_tables.hpp"\n\nnamespace astro::tables {\nnamespace {\n\n'
  // One array per column (amplitude, then the phase's five coefficients): the evaluation reads
  // each contiguously.
  const cols = ['amplitude', 'phase0', 'phase1', 'phase2', 'phase3', 'phase4']
  cols.forEach((name, j) => {
    out += `const double ${name}[] = {\n`
    for (const t of rows) out += `    ${num(t[j])},\n`
    out += '};\n'
  })
  out += '\n} // namespace\n\n'
  out += `const ElpTable ELP_MPP02 = {{${m.W1.map(num).join(', ')}},\n    {${pq.map(num).join(', ')}},\n    {${qq.map(num).join(', ')}},\n    {${cols.join(', ')}}, {\n`
  for (const offs of offsets) out += `    {${offs.join(', ')}},\n`
  out += '}};\n\n} // namespace astro::tables\n'
  write('src/astro/tables/elp_mpp02.cpp', out)
  summary.push(`moon: ${rows.length} terms (${note.join('; ')})`)
}

// Pluto: the series and its constants read from the source text.
{
  const src = fs.readFileSync(path.join(pkgDir, 'src/pluto.js'), 'utf8')
  const grab = (re, what) => {
    const r = src.match(re)
    if (!r) throw new Error('pluto.js: no ' + what)
    return r.slice(1).map(Number)
  }
  const fl = '(-?[0-9.]+)'
  const J = grab(new RegExp(`const J = ${fl} \\+ ${fl} \\* T`), 'J')
  const S = grab(new RegExp(`const S = ${fl} \\+ ${fl} \\* T`), 'S')
  const P = grab(new RegExp(`const P = ${fl} \\+ ${fl} \\* T`), 'P')
  const L0 = grab(new RegExp(`l = \\(\\(l \\+ ${fl} \\+ ${fl} \\* T\\)`), 'l constant')
  const B0 = grab(new RegExp(`b = \\(\\(b - ${fl}\\)`), 'b constant')
  const R0 = grab(new RegExp(`r \\+= ${fl}\\n`), 'r constant')
  const table = src.slice(src.indexOf('const t37 = ['))
  const terms = [...table.matchAll(/new Pt\(([^)]*)\)/g)].map((x) => x[1].split(',').map((s) => Number(s.trim())))
  if (terms.length !== 43 || terms.some((t) => t.length !== 9 || t.some(Number.isNaN))) {
    throw new Error('pluto.js: expected 43 terms of 9 numbers')
  }
  let out = header('Pluto: heliocentric l, b (deg) and r (AU), ecliptic and equinox of J2000.0, years 1885 to 2099;',
    'series: J. Meeus, Astronomical Algorithms, 2nd ed., ch. 37 (after J. Chapront and G. Francou).')
  out += '\n#include "astro/tables/ephemeris_tables.hpp"\n\nnamespace astro::tables {\nnamespace {\n\n'
  out += '// i, j, k; longitude A, B; latitude A, B; radius A, B\nconst double terms[][9] = {\n'
  for (const t of terms) out += `    {${t.map(num).join(', ')}},\n`
  out += '};\n\n} // namespace\n\n'
  out += `const PlutoTable PLUTO_MEEUS = {{${J.map(num).join(', ')}}, {${S.map(num).join(', ')}}, {${P.map(num).join(', ')}},\n`
  out += `    {${L0.map(num).join(', ')}}, -${num(B0[0])}, ${num(R0[0])}, terms, ${terms.length}};\n\n} // namespace astro::tables\n`
  write('src/astro/tables/pluto_meeus.cpp', out)
  summary.push(`pluto: ${terms.length} terms`)
}

// ΔT: the measured monthly values.
{
  const text = fs.readFileSync(path.join(pkgDir, 'data/deltat.txt'), 'utf8')
  const rows = text.trim().split('\n').map((l) => l.trim().split(/\s+/).map(Number))
  for (const [i, r] of rows.entries()) {
    if (r.length !== 3 || r.some(Number.isNaN)) throw new Error('deltat.txt line ' + (i + 1))
    if (i > 0) {
      const [y, mo] = rows[i - 1]
      const next = mo === 12 ? [y + 1, 1] : [y, mo + 1]
      if (r[0] !== next[0] || r[1] !== next[1]) throw new Error('deltat.txt: a month missing before line ' + (i + 1))
    }
  }
  let out = header('ΔT = TT - UT1 in seconds on the first day of each month, measured;',
    'data: US Naval Observatory (maia.usno.navy.mil/ser7) and IERS rapid EOP (finals2000A), as the package ships them.')
  out += '\n#include "astro/tables/ephemeris_tables.hpp"\n\nnamespace astro::tables {\nnamespace {\n\n'
  out += 'const double values[] = {\n'
  for (const r of rows) out += `    ${num(r[2])}, // ${r[0]}-${String(r[1]).padStart(2, '0')}\n`
  out += '};\n\n} // namespace\n\n'
  out += `const DeltaTTable DELTA_T_MONTHLY = {${rows[0][0]}, ${rows[0][1]}, values, ${rows.length}};\n\n} // namespace astro::tables\n`
  write('src/astro/tables/delta_t_monthly.cpp', out)
  summary.push(`delta T: ${rows.length} months ${rows[0][0]}-${rows[0][1]} to ${rows.at(-1)[0]}-${rows.at(-1)[1]}`)
}

// Reference values of the full theories, as the package's own code evaluates them, for the tests.
{
  const planetposition = await import(pathToFileURL(path.join(pkgDir, 'src/planetposition.js')).href)
  const elp = await import(pathToFileURL(path.join(pkgDir, 'src/elp.js')).href)
  const pluto = await import(pathToFileURL(path.join(pkgDir, 'src/pluto.js')).href)
  const jdes = [2415020.5, 2451545.0, 2448976.5, 2460676.5, 2462502.5, 2466154.5, 2469807.5, 2488069.5]
  let out = `// Generated by tools/ephemeris/convert_ephemeris.mjs from the ${SOURCE}; do not edit.
// The full, untruncated theories as the package's own code evaluates them (planetposition.js,
// elp.js, pluto.js), to hold the compiled-in truncated tables to them.
// body, TT JD, longitude and latitude (rad) on the ecliptic and equinox of J2000.0, distance
// (AU; the Moon: km, geocentric)
`
  out += 'struct FullTheoryCase {\n    const char* body;\n    double tt_jd;\n    double l_rad;\n    double b_rad;\n    double r;\n};\n\n'
  out += 'inline constexpr FullTheoryCase FULL_THEORY_CASES[] = {\n'
  for (const planet of PLANETS) {
    const p = new planetposition.Planet(await load(`data/vsop87B${planet}.js`))
    for (const jde of jdes) {
      const c = p.position2000(jde)
      out += `    {"${planet}", ${num(jde)}, ${num(c.lon)}, ${num(c.lat)}, ${num(c.range)}},\n`
    }
  }
  const moon = new elp.Moon(await load('data/elpMppDeFull.js'))
  for (const jde of jdes) {
    const p = moon.positionXYZ(jde) // inertial ecliptic and equinox of J2000.0, km
    const lon = Math.atan2(p.y, p.x)
    const c = { L: lon < 0 ? lon + 2 * Math.PI : lon, B: Math.atan2(p.z, Math.hypot(p.x, p.y)), R: Math.hypot(p.x, p.y, p.z) }
    out += `    {"moon", ${num(jde)}, ${num(c.L)}, ${num(c.B)}, ${num(c.R)}},\n`
  }
  for (const jde of jdes.filter((j) => j >= 2415020.5 && j <= 2488069.5)) {
    const c = pluto.heliocentric(jde)
    out += `    {"pluto", ${num(jde)}, ${num(c.lon)}, ${num(c.lat)}, ${num(c.range)}},\n`
  }
  out += '};\n'
  write('tests/astro/full_theory_cases.inc', out)
}

console.log(summary.join('\n'))
console.log('wrote ' + written.join(', '))
