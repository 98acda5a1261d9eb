#!/usr/bin/env bash
# Builds the Debian package from a finished build and checks it as a
# distribution would: control fields, contents, manual page, copyright file
# and changelog, lintian (no error, no warning), the hardening of a hardened
# build (hardening-check), and reproducibility (a second cpack run and a
# second build folder give the same bytes; no build path in any file). Then it
# unpacks the package and runs the installed program on worked examples,
# through the build's emulator for a cross build, comparing every byte and the
# exit status.
# Usage: package_test.sh <cpack> <build dir> <source dir> <version>
set -euo pipefail
cpack=$1 build=$2 source=$3 version=$4
cmake=$(dirname "$cpack")/cmake

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# What the build told us of itself (cmake/install.cmake writes it).
conf() { sed -n "s/^$1=//p" "$build/package/test.conf"; }
arch=$(conf architecture)
[[ -n $arch ]] || arch=$(dpkg --print-architecture)
IFS=';' read -r -a emulator <<< "$(conf emulator)"
readelf=$(conf readelf)
[[ -n $readelf ]] || readelf=readelf
man_page=$(conf man_page)
hardened=$(conf hardened)

# The date every file must carry: the caller's SOURCE_DATE_EPOCH, else the last commit's.
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$source" log -1 --format=%ct 2> /dev/null || true)}

package() {  # package <build dir> <output dir>: the .deb's path on stdout
  "$cpack" --config "$1/CPackConfig.cmake" -B "$2" > "$2.log" 2>&1 \
    || { cat "$2.log" >&2; exit 1; }
  local deb=$2/repair_${version}_${arch}.deb
  [[ -f $deb ]] || { ls -l "$2" >&2; echo "FAIL: no $deb" >&2; exit 1; }
  echo "$deb"
}
deb=$(package "$build" "$scratch/out")

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == repair ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version" ]] || fail "Version: $(field Version)"
[[ $(field Architecture) == "$arch" ]] || fail "Architecture: $(field Architecture)"
[[ $(field Section) == utils ]] || fail "Section: $(field Section)"
[[ -n $(field Description) ]] || fail "no Description"

# Exactly the program, its manual page, NEWS, copyright file and changelog (no LICENSE:
# the copyright file holds it).
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort > "$scratch/files"
printf '%s\n' ./usr/bin/repair ./usr/share/doc/repair/NEWS.gz ./usr/share/doc/repair/changelog.gz \
  ./usr/share/doc/repair/copyright ./usr/share/man/man1/repair.1.gz > "$scratch/expected_files"
cmp -s "$scratch/files" "$scratch/expected_files" \
  || fail "package files: $(tr '\n' ' ' < "$scratch/files")"
# Owned by root, every time stamp the source date.
if [[ -n $epoch ]]; then
  stamp=$(TZ=UTC date -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
  dpkg-deb --fsys-tarfile "$deb" | TZ=UTC tar -tv --full-time > "$scratch/listing"
  awk -v stamp="$stamp" '$2 != "root/root" || $4 " " $5 != stamp' "$scratch/listing" > "$scratch/odd"
  [[ ! -s $scratch/odd ]] || fail "not root/root at $stamp: $(cat "$scratch/odd")"
fi

root=$scratch/root
dpkg-deb -x "$deb" "$root"
program=$root/usr/bin/repair
[[ -x $program ]] || { echo "FAIL: $program not executable" >&2; exit 1; }

# The C library bound covers every glibc symbol version the program needs, and
# a shared C++ run-time is a dependency too.
depends=$(field Depends)
[[ $depends =~ (^|, )libc6\ \(\>=\ ([0-9.]+)\)(,|$) ]] || fail "Depends: $depends"
bound=${BASH_REMATCH[2]-0}
needed_libraries=$("$readelf" -W -d "$program" | sed -n 's/.*Shared library: \[\(.*\)\]$/\1/p')
depends_on() { tr ',' '\n' <<< "$depends" | awk '{print $1}' | grep -qxF "$1"; }
for pair in libstdc++.so.6:libstdc++6 libgcc_s.so.1:libgcc-s1; do
  if grep -qxF "${pair%%:*}" <<< "$needed_libraries" && ! depends_on "${pair#*:}"; then
    fail "the program needs ${pair%%:*}, but Depends is: $depends"
  fi
done
needed=$("$readelf" -W -V "$program" | grep -o 'GLIBC_[0-9][0-9.]*' | sed 's/GLIBC_//' | sort -uV | tail -n 1)
[[ -n $needed ]] || fail "no glibc symbol version in $program"
[[ $(printf '%s\n' "$needed" "$bound" | sort -V | tail -n 1) == "$bound" ]] \
  || fail "Depends: libc6 (>= $bound), but the program needs GLIBC_$needed"
# Stripped, and without the compiler's version strings.
grep -Eq ' \.(symtab|comment|debug_[a-z]+) ' <<< "$("$readelf" -W -S "$program")" \
  && fail "program keeps a symbol table, .comment or debug sections"

# Compressed as Debian compresses documentation: gzip -9n, no stored name, no time stamp.
for page in usr/share/man/man1/repair.1.gz usr/share/doc/repair/changelog.gz usr/share/doc/repair/NEWS.gz; do
  header=$(od -An -tx1 -N10 "$root/$page" | tr -d ' \n')
  [[ ${header:6:2} == 00 && ${header:8:8} == 00000000 && ${header:16:2} == 02 ]] \
    || fail "$page: gzip header $header stores a name or a time, or is not -9"
done
# The manual page as built: man/repair.1 with the version and the source date in its title.
cmp -s <(gzip -dc "$root/usr/share/man/man1/repair.1.gz") "$man_page" \
  || fail "manual page differs from $man_page"
title=$(gzip -dc "$root/usr/share/man/man1/repair.1.gz" | grep '^\.TH ')
want_title=".TH REPAIR 1 ${epoch:+$(TZ=UTC date -d "@$epoch" +%Y-%m-%d) }\"repair $version\" \"User Commands\""
[[ -z $epoch || $title == "$want_title" ]] || fail "manual page title: $title, want $want_title"
cmp -s <(gzip -dc "$root/usr/share/doc/repair/NEWS.gz") "$source/NEWS" || fail "NEWS differs from the source's"

# The changelog, read by dpkg's own parser.
gzip -dc "$root/usr/share/doc/repair/changelog.gz" > "$scratch/changelog"
changelog() { dpkg-parsechangelog -l "$scratch/changelog" -S "$1"; }
[[ $(changelog Source) == repair ]] || fail "changelog: source $(changelog Source)"
[[ $(changelog Version) == "$version" ]] || fail "changelog: version $(changelog Version)"
[[ $(changelog Maintainer) == "$(field Maintainer)" ]] \
  || fail "changelog: maintainer $(changelog Maintainer), control: $(field Maintainer)"
[[ -z $epoch || $(changelog Timestamp) == "$epoch" ]] \
  || fail "changelog: time $(changelog Timestamp), want $epoch"

# The copyright file: machine-readable, holder and licence text as in LICENSE.
copyright=$root/usr/share/doc/repair/copyright
[[ $(head -n 1 "$copyright") == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]] \
  || fail "copyright: $(head -n 1 "$copyright")"
holder=$(sed -n 's/^Copyright (c) //p' "$source/LICENSE")
grep -qxF "Copyright: $holder" "$copyright" || fail "copyright: no 'Copyright: $holder'"
sed -n '/^License: Expat$/,$p' "$copyright" | tail -n +2 | sed 's/^ //; s/^\.$//' > "$scratch/license"
sed -n '/^Permission/,$p' "$source/LICENSE" > "$scratch/license_want"
cmp -s "$scratch/license" "$scratch/license_want" || fail "copyright: licence text differs from LICENSE"

if ! lintian --fail-on error,warning --display-info --pedantic "$deb" > "$scratch/lintian" 2>&1; then
  fail "lintian: $(grep -v 'root privileges' "$scratch/lintian")"
fi

# A hardened build: every property hardening-check can establish here. Two it
# cannot: fortified calls, as every call the program makes to a function
# with a checked form goes through the platform's table of system calls (read,
# poll) or has a length the compiler has already checked (readlink), so no
# checked form is left to find (lintian's hardening-no-fortify-functions, the
# one hardening tag allowed); and the control-flow protection mark on a C
# library whose start files lack it, as the linker keeps the mark only when
# every object has it, and on any processor but x86-64, where it does not apply.
if [[ $hardened == ON ]]; then
  grep -E '^[A-Z]: repair[^:]*: hardening-' "$scratch/lintian" | grep -v ' hardening-no-fortify-functions ' \
    && fail "lintian: a hardening tag on a hardened build"
  if command -v hardening-check > /dev/null; then
    waive=(--nofortify)
    IFS=';' read -r -a start_files <<< "$(conf start_files)"
    marked=$arch
    for file in "${start_files[@]}"; do
      "$readelf" -n "$file" 2> /dev/null | grep -q 'x86 feature: IBT, SHSTK' || marked=""
    done
    [[ $marked == amd64 ]] || waive+=(--nocfprotection)
    hardening-check "${waive[@]}" "$program" > "$scratch/hardening" 2>&1 \
      || fail "hardening-check ${waive[*]}: $(cat "$scratch/hardening")"
  else
    fail "hardening-check (package devscripts) is not installed"
  fi
fi

# No path of the build or the source tree in any file, compressed ones read uncompressed.
dpkg-deb -e "$deb" "$scratch/control"
while IFS= read -r -d '' file; do
  text=$file
  if [[ $file == *.gz ]]; then
    text=$scratch/uncompressed
    gzip -dc "$file" > "$text"
  fi
  grep -aqF -e "$source" -e "$build" -e "$scratch" "$text" && fail "${file#"$scratch/"} holds a build path"
done < <(find "$root" "$scratch/control" -type f -print0)

# Reproducible: a second cpack run seconds later, and a second build folder,
# configured alike and built under another umask, give the same bytes.
describe_difference() {
  diff <(dpkg-deb -I "$1") <(dpkg-deb -I "$2") >&2 || true
  diff <(dpkg-deb -c "$1") <(dpkg-deb -c "$2") >&2 || true
  dpkg-deb -x "$2" "$scratch/other_root"
  diff -r "$root" "$scratch/other_root" >&2 || true
  rm -rf "$scratch/other_root"
}
sleep 1
again=$(package "$build" "$scratch/again")
cmp -s "$deb" "$again" || { fail "a second cpack run gives other bytes"; describe_difference "$deb" "$again"; }
second=$scratch/second_build
if (umask 077
    "$cmake" -S "$source" -B "$second" -G "$(conf generator)" -C "$(conf rebuild)" \
      -DBUILD_TESTING=OFF -DREPAIR_PACKAGE_TEST=OFF > "$scratch/second.log" 2>&1 \
      && "$cmake" --build "$second" >> "$scratch/second.log" 2>&1 \
      && package "$second" "$scratch/other" > /dev/null); then
  other=$scratch/other/repair_${version}_${arch}.deb
  cmp -s "$deb" "$other" \
    || { fail "a second build folder gives other bytes"; describe_difference "$deb" "$other"; }
else
  cat "$scratch/second.log" >&2
  fail "the second build folder did not build or package"
fi

# run <name> <input> <expected stdout> <expected status> [stderr pattern]
run() {
  local name=$1 input=$2 want_out=$3 want_status=$4 err_pattern=${5-}
  local status=0
  printf '%s' "$input" | "${emulator[@]}" "$program" > "$scratch/$name.out" 2> "$scratch/$name.err" \
    || status=$?
  printf '%s' "$want_out" > "$scratch/$name.want"
  cmp -s "$scratch/$name.out" "$scratch/$name.want" \
    || fail "$name: stdout $(od -An -c "$scratch/$name.out" | tr -s ' \n' ' ')"
  [[ $status == "$want_status" ]] || fail "$name: exit status $status, want $want_status"
  if [[ -z $err_pattern ]]; then
    [[ ! -s $scratch/$name.err ]] || fail "$name: stderr $(od -An -c "$scratch/$name.err" | tr -s ' \n' ' ')"
  else
    # The whole of standard error, CR LF line ends included, must match.
    LC_ALL=C grep -Pqz "\\A${err_pattern}\\z" "$scratch/$name.err" \
      || fail "$name: stderr $(od -An -c "$scratch/$name.err" | tr -s ' \n' ' ')"
  fi
}

run first_and_last $'3\r\n-1 2 -4\r\n\r\n' $'N: a:\r\n1.00 2.00 1.00 ' 0
run adjacent $'4\n4 -2 -6 8\n\n' $'N: a:\r\n4.00 -1.00 3.00 8.00 ' 0
run invalid_count $'abc\n' 'N: ' 1 \
  'Exception EInOutError in module repair at [0-9A-F]{8}\.\r\nInvalid numeric input\.\r\n\r\n'

if ((failures)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "package $deb: fields, files, manual page, copyright, changelog, lintian, hardening, reproducibility" \
  "and installed program as expected"
grep -E '^[IP]: ' "$scratch/lintian" || true
if [[ $hardened == ON ]]; then
  hardening-check --verbose "$program" || true
fi
