#!/usr/bin/env bash
# Builds repair as a Debian packager would, with nothing of the project's own
# packaging: an upstream tarball from `git archive`, unpacked, the minimal
# debian/ beside this script dropped in, and dpkg-buildpackage. Natively,
# with the tests run by dh_auto_test, and cross for arm64 with the cross and
# nocheck profiles. Each result must satisfy lintian (no error, no warning),
# hold the upstream files and the packager's own copyright file and changelog
# (none of the project's), and its program must give the worked example's
# bytes (the arm64 one under qemu-aarch64).
#
# Usage: tests/packaging/build.sh [native] [arm64]   (both when none is named)
# The tarball is made from the commit REPAIR_PACKAGING_TREE names (HEAD by
# default); the work goes to build/packaging/. Needs dpkg-dev, debhelper,
# lintian, cmake, g++ and libgtest-dev; for arm64 also g++-aarch64-linux-gnu,
# qemu-user and the target's libraries as dpkg packages, which
# dpkg-shlibdeps reads: dpkg --add-architecture arm64 && apt-get update &&
# apt-get install libc6:arm64 libstdc++6:arm64.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source=$(cd "$here/../.." && pwd)
builds=("$@")
((${#builds[@]})) || builds=(native arm64)

fail() { echo "FAIL: $*" >&2; exit 1; }

version=$(sed -n 's/^project(repair VERSION \([0-9][0-9.]*\) .*/\1/p' "$source/CMakeLists.txt")
debian_version=$(dpkg-parsechangelog -l "$here/debian/changelog" -S Version)
[[ ${debian_version%%-*} == "$version" ]] \
  || fail "tests/packaging/debian/changelog is for ${debian_version%%-*}, the project is $version: add an entry"
jobs=$(nproc)

work=$source/build/packaging
rm -rf "$work"
mkdir -p "$work"
tarball=$work/repair_$version.orig.tar.gz
git -C "$source" archive --format=tar.gz --prefix="repair-$version/" -o "$tarball" \
  "${REPAIR_PACKAGING_TREE:-HEAD}"

# unpack <build>: a fresh source tree for one build, debian/ dropped in; its path on stdout.
unpack() {
  mkdir -p "$work/$1"
  tar -xzf "$tarball" -C "$work/$1"
  cp -r "$here/debian" "$work/$1/repair-$version/"
  echo "$work/$1/repair-$version"
}

# build <build> <architecture> [env assignments...]: dpkg-buildpackage -b in its tree.
build() {
  local name=$1 arch=$2
  shift 2
  local tree log
  tree=$(unpack "$name")
  log=$work/$name.log
  echo "== $name: dpkg-buildpackage -us -uc -b${arch:+ -a$arch} (log: ${log#"$source/"})"
  if ! (cd "$tree" && env "$@" dpkg-buildpackage -us -uc -b ${arch:+-a"$arch"} > "$log" 2>&1); then
    tail -n 60 "$log" >&2
    fail "$name: dpkg-buildpackage failed"
  fi
}

# check <build> <architecture> <expected tests line or empty> [emulator...]
check() {
  local name=$1 arch=$2 tests=$3
  shift 3
  local changes=$work/$name/repair_${debian_version}_$arch.changes
  local deb=$work/$name/repair_${debian_version}_$arch.deb
  [[ -f $changes && -f $deb ]] || fail "$name: no $deb or ${changes##*/}"
  if [[ -n $tests ]]; then
    grep -q "$tests" "$work/$name.log" || fail "$name: dh_auto_test did not report '$tests'"
  fi

  lintian --fail-on error,warning --display-info --pedantic "$changes" > "$work/$name.lintian" 2>&1 \
    || { grep -v 'root privileges' "$work/$name.lintian" >&2; fail "$name: lintian"; }

  # Upstream's files and the packager's copyright and changelog, nothing of the
  # project's own package (its Debian changelog would be changelog.gz here).
  local root=$work/$name/root
  dpkg-deb -x "$deb" "$root"
  local doc=$root/usr/share/doc/repair
  for file in usr/bin/repair usr/share/man/man1/repair.1.gz usr/share/doc/repair/NEWS.gz \
    usr/share/doc/repair/LICENSE usr/share/doc/repair/changelog.Debian.gz; do
    [[ -f $root/$file ]] || fail "$name: the package has no $file"
  done
  [[ ! -e $doc/changelog.gz ]] || fail "$name: the package carries an upstream changelog.gz"
  cmp -s "$doc/copyright" "$here/debian/copyright" || fail "$name: copyright is not the packager's"
  [[ $(dpkg-deb -f "$deb" Architecture) == "$arch" ]] || fail "$name: Architecture $(dpkg-deb -f "$deb" Architecture)"

  local out status=0
  out=$(printf '4\n4 -2 -6 8\n\n' | "$@" "$root/usr/bin/repair" | od -An -c) || status=$?
  [[ $out == "$(printf 'N: a:\r\n4.00 -1.00 3.00 8.00 ' | od -An -c)" && $status == 0 ]] \
    || fail "$name: the worked example gave status $status and$out"
  echo "$name: $(dpkg-deb -f "$deb" Package Version Architecture Depends | tr '\n' ' ')"
  grep -E '^[IP]: ' "$work/$name.lintian" || true
}

for name in "${builds[@]}"; do
  case $name in
    native)
      build native "" DEB_BUILD_OPTIONS="parallel=$jobs"
      check native "$(dpkg --print-architecture)" '100% tests passed'
      ;;
    arm64)
      for package in libc6:arm64 libstdc++6:arm64; do
        dpkg-query -W -f='${Status}' "$package" 2> /dev/null | grep -q 'install ok installed' \
          || fail "arm64: $package is not installed (see the usage above)"
      done
      build arm64 arm64 DEB_BUILD_PROFILES="cross nocheck" DEB_BUILD_OPTIONS="nocheck parallel=$jobs"
      # The loader and libraries of the cross sysroot together (see cmake/toolchains/cross.cmake).
      check arm64 arm64 "" qemu-aarch64 -L /usr/aarch64-linux-gnu -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib
      ;;
    *) fail "unknown build '$name': native or arm64" ;;
  esac
done
