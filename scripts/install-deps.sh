#!/usr/bin/env bash
# Installs the Debian 12 packages one use of the project needs. Safe to run again.
#
#   scripts/install-deps.sh            what building and running the host needs (scripts/run.sh)
#   scripts/install-deps.sh package    and what making the Debian package needs (scripts/package.sh)
#   scripts/install-deps.sh test       and what the tests need (scripts/test.sh)
#   scripts/install-deps.sh bench      and the peers the benchmarks measure against
#   scripts/install-deps.sh --list G   prints group G's packages, one a line, and installs nothing
set -euo pipefail

# Building and running the host, nothing else: this is all the run command installs.
run_packages=(
    g++ cmake ninja-build pkg-config
    qt6-base-dev libqt6sql6-sqlite qt6-multimedia-dev libzip-dev libdeflate-dev libssl-dev
    librsvg2-bin
    libcap2-bin
    mdbtools-dev
    qt6-translations-l10n
)

# Making the Debian package.
package_packages=(
    dpkg-dev debhelper po-debconf
)

# Running the tests: real clients and peers, the fuzz and sanitizer builds, a display for the
# window tests, and the checks run on the package.
test_packages=(
    curl lftp python3 zip unzip libarchive-tools
    # FTPS with the devices' own stacks (GnuTLS, Java's Commons Net)
    gnutls-bin libcommons-net-java default-jdk-headless
    clang libclang-rt-14-dev
    xvfb xauth libx11-dev x11-utils
    lintian devscripts desktop-file-utils appstream man-db systemd
)

# The peers the benchmarks are measured against. Servers among them are installed stopped and
# left disabled: a benchmark starts its own instance with a configuration of its own.
bench_packages=(
    vsftpd
    zip unzip 7zip
)
bench_services=(vsftpd)

group_packages() {
    case "$1" in
        run) printf '%s\n' "${run_packages[@]}" ;;
        package) group_packages run; printf '%s\n' "${package_packages[@]}" ;;
        test) group_packages package; printf '%s\n' "${test_packages[@]}" ;;
        bench) group_packages run; printf '%s\n' "${bench_packages[@]}" ;;
        *) echo "install-deps.sh: unknown group '$1' (run, package, test, bench)" >&2; return 2 ;;
    esac
}

if [ "${1:-}" = --list ]; then
    group_packages "${2:-run}" | sort -u
    exit 0
fi
group=${1:-run}
mapfile -t packages < <(group_packages "$group" | sort -u)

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
[ ${#missing[@]} -gt 0 ] || exit 0

if [ ${#sudo_cmd[@]} -gt 0 ] && ! command -v sudo >/dev/null 2>&1; then
    echo "install-deps.sh: these packages are missing and there is no sudo; as root run:" >&2
    echo "  apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
if [ "$group" != bench ]; then
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
    exit 0
fi

# A server package starts its service as it is installed: forbid that for this installation
# (policy-rc.d answering 101), then make sure the services stay off.
policy=/usr/sbin/policy-rc.d
own_policy=
if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | "${sudo_cmd[@]}" tee "$policy" >/dev/null
    "${sudo_cmd[@]}" chmod 755 "$policy"
    own_policy=1
fi
status=0
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" || status=$?
if [ -n "$own_policy" ]; then
    "${sudo_cmd[@]}" rm -f "$policy"
fi
if [ -d /run/systemd/system ]; then
    for service in "${bench_services[@]}"; do
        "${sudo_cmd[@]}" systemctl disable --now "$service" >/dev/null 2>&1 || true
    done
fi
exit "$status"
