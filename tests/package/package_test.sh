#!/usr/bin/env bash
# Builds the Debian package from a finished build, checks its control fields and
# contents, unpacks it into a scratch root and runs the installed program on
# worked examples, comparing every byte and the exit status.
# Usage: package_test.sh <cpack> <build dir> <source dir> <version>
set -euo pipefail
cpack=$1 build=$2 source=$3 version=$4

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

"$cpack" --config "$build/CPackConfig.cmake" -B "$scratch/out" > "$scratch/cpack.log" \
  || { cat "$scratch/cpack.log" >&2; exit 1; }

arch=$(dpkg --print-architecture)
deb=$scratch/out/repair_${version}_${arch}.deb
[[ -f $deb ]] || { ls -l "$scratch/out" >&2; echo "FAIL: no $deb" >&2; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == repair ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version" ]] || fail "Version: $(field Version)"
[[ $(field Architecture) == "$arch" ]] || fail "Architecture: $(field Architecture)"
[[ $(field Section) == utils ]] || fail "Section: $(field Section)"
[[ -n $(field Maintainer) ]] || fail "no Maintainer"
[[ -n $(field Description) ]] || fail "no Description"
# dpkg-shlibdeps found the C library the program links against.
[[ $(field Depends) == *libc6* ]] || fail "Depends: $(field Depends)"

# Exactly the program and its manual page, nothing of the build or of GoogleTest.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort > "$scratch/files"
printf '%s\n' ./usr/bin/repair ./usr/share/man/man1/repair.1.gz > "$scratch/expected_files"
cmp -s "$scratch/files" "$scratch/expected_files" \
  || fail "package files: $(tr '\n' ' ' < "$scratch/files")"

root=$scratch/root
dpkg-deb -x "$deb" "$root"
program=$root/usr/bin/repair
[[ -x $program ]] || { echo "FAIL: $program not executable" >&2; exit 1; }

# The manual page as Debian compresses it: no stored name, no time stamp.
page=$root/usr/share/man/man1/repair.1.gz
cmp -s <(gzip -dc "$page") "$source/man/repair.1" || fail "manual page differs from man/repair.1"
header=$(od -An -tx1 -N8 "$page" | tr -d ' \n')
[[ ${header:6:2} == 00 && ${header:8:8} == 00000000 ]] || fail "gzip header $header stores a name or a time"

# run <name> <input> <expected stdout> <expected status> [stderr pattern]
run() {
  local name=$1 input=$2 want_out=$3 want_status=$4 err_pattern=${5-}
  local status=0
  printf '%s' "$input" | "$program" > "$scratch/$name.out" 2> "$scratch/$name.err" || status=$?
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
echo "package $deb: fields, files, manual page and installed program as expected"
