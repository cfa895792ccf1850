#!/usr/bin/env bash
# Makes the release archives: for each target, its release-archive-TARGET workflow configures,
# builds and packages the tree of that target's tests, so that the archive holds the very
# binary they tested. Puts every archive, and SHA256SUMS for them in the form sha256sum
# checks, in build/release-archives/ (under $MATRIX_REPORT_TREES, as every preset's tree).
# A Windows tree's build lists its tests under Wine, in the tree's own Wine prefix unless
# WINEPREFIX names another (tests/CMakeLists.txt).
#
# --program-only builds each tree without its tests, for a build that only checks the
# archives' bytes; a later run without it builds them again.
set -euo pipefail
cd "$(dirname "$0")/.."

tests=ON
if [[ ${1:-} == --program-only ]]; then
  tests=OFF
elif (($# > 0)); then
  echo "usage: $0 [--program-only]" >&2
  exit 2
fi

# Each target, and the preset of its tests' tree where that is not of the target's name.
targets=(linux-x86_64 linux-i686 linux-aarch64 linux-s390x windows-x64 windows-x86)
declare -A tree_preset=([windows-x64]=windows)

trees=build/${MATRIX_REPORT_TREES:-}
out=${trees}release-archives
rm -rf "$out"
mkdir -p "$out"
for target in "${targets[@]}"; do
  preset=${tree_preset[$target]:-$target}
  cmake --preset "$preset" -DMATRIX_REPORT_TESTS=$tests >/dev/null
  rm -f "$trees$preset"/matrix-report-*-"$target".*  # an older version's
  cmake --workflow --preset "release-archive-$target"
  archives=("$trees$preset"/matrix-report-*-"$target".*)
  if ((${#archives[@]} != 1)); then
    echo "$0: not one archive for $target in $trees$preset: ${archives[*]}" >&2
    exit 1
  fi
  cp "${archives[0]}" "$out"/
done
(cd "$out" && sha256sum -- * >SHA256SUMS && cat SHA256SUMS)
