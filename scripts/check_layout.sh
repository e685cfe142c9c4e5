#!/usr/bin/env bash
# The folder rules of src/ (README, "Architecture"), checked line by line:
#  - each folder includes only the folders its row of the graph below allows; above all, the core
#    folders include no UI folder (app, forms, common) and nothing of cli;
#  - a window file (src/app, src/forms) holds no SQL: no statement text, no QSqlQuery, no
#    SQLite statement or transaction (the stores and the core run the database).
# Prints every violation as "file:line: what" and exits 1 when there is any.
# Usage: check_layout.sh [SRC_DIR] (default: the src folder beside this script's folder)
set -euo pipefail

src="${1:-$(cd "$(dirname "$0")/../src" && pwd)}"

# Which folders each folder may include (besides itself). Keep in step with the README.
CORE=(astro io simulation database store events catalogue observations planner spectrum)
# imaging is no core folder: OpenCV's image files and cameras, a module the windows load.
UI=(app forms common)
declare -A ALLOWED=(
  [astro]=""
  [io]=""
  [simulation]="astro io"
  [database]="astro io simulation"
  [store]="astro io simulation database"
  [events]="astro io simulation database store"
  [catalogue]="astro io simulation database store"
  [observations]="astro io simulation database store"
  [planner]="astro io simulation database store events catalogue observations"
  [spectrum]="astro io simulation database store observations"
  [cli]="astro io simulation database store events catalogue observations planner"
  [common]="astro io simulation database store events catalogue observations planner"
  [imaging]=""
  [forms]="astro io simulation database store events catalogue observations planner spectrum common imaging"
  [app]="astro io simulation database store events catalogue observations planner spectrum common forms imaging"
)

is_in() { # is_in WORD LIST...
  local w="$1"
  shift
  local x
  for x in "$@"; do [[ "$x" == "$w" ]] && return 0; done
  return 1
}

failures=0
report() {
  echo "$1"
  failures=$((failures + 1))
}

shopt -s nullglob
for dir in "$src"/*/; do
  folder="$(basename "$dir")"
  if [[ -z "${ALLOWED[$folder]+set}" ]]; then
    report "src/$folder: a folder with no row in the include graph (scripts/check_layout.sh, README)"
    continue
  fi
  read -r -a allowed <<<"${ALLOWED[$folder]}"
  while IFS= read -r -d '' file; do
    rel="src/${file#"$src"/}"
    # Includes of another project folder: #include "folder/...".
    while IFS=: read -r line target; do
      [[ "$target" == "$folder" ]] && continue
      [[ -z "${ALLOWED[$target]+set}" ]] && continue # not a folder of src: a generated or local file
      if is_in "$folder" "${CORE[@]}" && { is_in "$target" "${UI[@]}" || [[ "$target" == cli ]]; }; then
        report "$rel:$line: the core folder '$folder' includes the UI folder '$target'"
      elif ! is_in "$target" "${allowed[@]}"; then
        report "$rel:$line: '$folder' may not include '$target' (it may include: ${ALLOWED[$folder]:-nothing of the project})"
      fi
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[A-Za-z_]+/' "$file" |
               sed -E 's/^([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*"([A-Za-z_]+)\/.*/\1:\2/')
    # SQL in a window file; comment lines are left out.
    if [[ "$folder" == app || "$folder" == forms ]]; then
      while IFS= read -r hit; do
        line="${hit%%:*}"
        text="${hit#*:}"
        text="$(echo "$text" | sed -E 's/^[[:space:]]+//')"
        report "$rel:$line: SQL in a window file: $text"
      done < <(grep -nE '\b(SELECT|INSERT|UPDATE|DELETE|CREATE|DROP|ALTER|BEGIN|COMMIT|ROLLBACK)\b|\bQSqlQuery\b|SQLite::(Statement|Transaction)\b' "$file" |
                 grep -vE '^[0-9]+:[[:space:]]*(//|\*|/\*)' || true)
    fi
  done < <(find "$dir" -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' \) -print0 | sort -z)
done

if ((failures > 0)); then
  echo "$failures layout violation(s)"
  exit 1
fi
echo "layout: every include follows the folder graph, and no window file holds SQL"
