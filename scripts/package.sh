#!/usr/bin/env bash
# Builds the Debian package velmaris_<version>_amd64.deb (and its debug symbols,
# velmaris-dbgsym_<version>_amd64.deb) with Debian's tools from debian/, and prints the package's
# path as the last line. Usage: scripts/package.sh [output folder] (default build-package).
#
# The source tree as it is (committed or not, without ignored files such as build folders) is
# copied into <output folder>/source and built there, so the working tree stays clean. The time
# stamps come from debian/changelog (SOURCE_DATE_EPOCH): the same sources give the same package.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh package >&2

output=$(realpath -m "${1:-build-package}")
version=$(dpkg-parsechangelog -S Version)
source="$output/source/velmaris-$version"
rm -rf "$output/source"
mkdir -p "$source"
git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' file; do
    if [ -e "$file" ]; then
        printf '%s\0' "$file"
    fi
done | xargs -0 cp --parents -t "$source"

options=${DEB_BUILD_OPTIONS:-}
case " $options " in
    *" parallel="*) ;;
    *) options="$options parallel=$(( $(nproc) < 8 ? $(nproc) : 8 ))" ;;
esac
(cd "$source" && DEB_BUILD_OPTIONS=$options dpkg-buildpackage -b -us -uc) >&2

package="$output/velmaris_${version}_$(dpkg --print-architecture).deb"
mv -f "$output/source/"*.deb "$output/source/"*.buildinfo "$output/source/"*.changes "$output/"
rm -rf "$output/source"
echo "$package"
