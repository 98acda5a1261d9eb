#!/usr/bin/env bash
# Same bytes on every architecture: runs the shared input set through the
# x86-64 release program and through each named build's program (under the
# emulator its configuration names), and compares the records byte for byte,
# report offsets masked. Fails on the first architecture that differs.
#   bash tests/same_bytes/check.sh aarch64 s390x riscv64 ppc64el
# Needs build/release (cmake --workflow --preset test) and build/<preset> for each.
set -euo pipefail
cd "$(dirname "$0")/../.."

tool=build/release/tests/same_bytes/same_bytes
reference=build/release/src/repair
records=build/same-bytes
mkdir -p "$records"

# The reference records, made again whenever the program or the tool was rebuilt.
if [[ ! $records/amd64.records -nt $reference || ! $records/amd64.records -nt $tool ]]; then
  "$tool" record "$records/amd64.records" -- "$reference"
fi

for preset in "$@"; do
  cache="build/$preset/CMakeCache.txt"
  [[ -f $cache ]] || { echo "same bytes: no build in build/$preset" >&2; exit 2; }
  # A native build (no emulator) runs its program directly.
  read -ra emulator <<<"$(sed -n 's/^CMAKE_CROSSCOMPILING_EMULATOR:[A-Z]*=//p' "$cache" | tr ';' ' ')"
  "$tool" record "$records/$preset.records" -- "${emulator[@]}" "build/$preset/src/repair"
  "$tool" compare "$records/amd64.records" "$records/$preset.records"
done
