#!/usr/bin/env bash
# Builds the host (Release), installs it inside the build folder and starts it from there; without
# a display it runs headless. Installed like this it keeps its data where the package's program
# keeps it (the per-user data folder) and reads the same Velmaris.ini, so a later installation of
# the package finds the same agents.
#
# Devices expect FTP on port 21, which a normal Linux user may not listen on. The host itself gets
# no privilege: velmaris-listen, a small helper, opens the ports an administrator lists in
# /etc/velmaris/ports and hands the socket over. When run by a normal user with sudo, this script
# installs that helper (in /usr/local/libexec/velmaris) and the default list (21 and 990).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=build-run
prefix=$build/install
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMARIS_TESTS=OFF
cmake --build "$build" -j "$(nproc)" --target velmaris velmaris-listen velmaris_install_files
# Everything but the helper, which has to be root's (below).
cmake --install "$build" --prefix "$prefix" --component Unspecified >/dev/null
binary=$prefix/bin/velmaris

profile="${USERPROFILE:-$HOME}"
ini="$profile/Velmaris.ini"
port=21
if [ -f "$ini" ]; then
    configured=$(tr -d '\r' <"$ini" | awk -F= '
        /^[[:space:]]*\[/ { section = tolower($0); gsub(/[][[:space:]]/, "", section); next }
        section == "general" && tolower($1) ~ /^[[:space:]]*ftpport[[:space:]]*$/ {
            # The leading number, as the host reads it ("38503.4" is port 38503).
            sub(/^[[:space:]"]*/, "", $2); if (match($2, /^[0-9]+/)) print substr($2, 1, RLENGTH); exit }')
    if [ -n "$configured" ] && [ "$configured" -gt 0 ]; then
        port=$configured
    fi
fi

ports_file=/etc/velmaris/ports
helper=/usr/local/libexec/velmaris/velmaris-listen
# True when an installed helper with its capability may open the port.
helper_ready() {
    local candidate
    grep -Eq "^[[:space:]]*0*$port[[:space:]]*(#|$)" "$ports_file" 2>/dev/null || return 1
    for candidate in "$helper" /usr/libexec/velmaris/velmaris-listen; do
        if [ -x "$candidate" ] && /usr/sbin/getcap "$candidate" | grep -q cap_net_bind_service; then
            if [ "$candidate" != "$helper" ] || cmp -s "$candidate" "$build/src/porthelper/velmaris-listen"; then
                return 0
            fi
        fi
    done
    return 1
}

unprivileged_start=$(cat /proc/sys/net/ipv4/ip_unprivileged_port_start 2>/dev/null || echo 1024)
if [ "$(id -u)" -ne 0 ] && [ "$port" -lt "$unprivileged_start" ] && ! helper_ready; then
    if command -v sudo >/dev/null 2>&1 &&
        sudo install -D -o root -g root -m 0755 "$build/src/porthelper/velmaris-listen" "$helper" &&
        sudo /usr/sbin/setcap cap_net_bind_service=ep "$helper" &&
        { [ -f "$ports_file" ] || sudo install -D -o root -g root -m 0644 src/porthelper/ports "$ports_file"; }; then
        if helper_ready; then
            echo "Port $port is opened by $helper (ports allowed in $ports_file)."
        else
            echo "Warning: port $port is not in $ports_file; add it there (as root) or choose another port." >&2
        fi
    elif [ ! -f "$ini" ]; then
        printf '[General]\r\nFtpPort=2121\r\n' >"$ini"
        echo "Port $port needs the helper that only root can install; wrote $ini with FtpPort=2121." \
             "Point the devices at port 2121 (README, \"Without sudo\")."
    else
        echo "Warning: port $port needs the helper that only root can install (README, \"Without sudo\");" \
             "or set FtpPort in $ini to 1024 or above." >&2
    fi
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    exec "$binary" --headless
fi
exec "$binary"
