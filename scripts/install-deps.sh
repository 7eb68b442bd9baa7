#!/usr/bin/env bash
# Installs the Debian 12 packages the host and its tests need. Safe to run again.
set -euo pipefail

packages=(
    g++ cmake ninja-build pkg-config
    # running the host
    qt6-base-dev libqt6sql6-sqlite qt6-multimedia-dev libzip-dev libdeflate-dev libssl-dev
    qt6-translations-l10n
    # tests and benchmarks: real peers and other ZIP tools (7zip gives 7zz, for bench/archive)
    curl lftp python3 zip unzip libarchive-tools 7zip
    # tests: FTPS with the devices' own stacks (GnuTLS, Java's Commons Net)
    gnutls-bin libcommons-net-java default-jdk-headless
    clang libclang-rt-14-dev
    vsftpd
    xvfb xauth libx11-dev
    libcap2-bin
    dpkg-dev librsvg2-bin lintian desktop-file-utils appstream x11-utils
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
