#!/usr/bin/env bash
# Builds the host (Release) and starts it. Without a display it runs headless.
#
# Devices expect FTP on port 21, which a normal Linux user may not listen on. When run by a normal
# user, this script gives the built program the one capability it needs for that
# (cap_net_bind_service, through sudo). Where that is not possible and there is no configuration
# yet, it writes a first Velmaris.ini with FtpPort=2121 and says so.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build-run -j "$(nproc)" --target velmaris
binary=build-run/src/app/velmaris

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

unprivileged_start=$(cat /proc/sys/net/ipv4/ip_unprivileged_port_start 2>/dev/null || echo 1024)
if [ "$(id -u)" -ne 0 ] && [ "$port" -lt "$unprivileged_start" ]; then
    if command -v sudo >/dev/null 2>&1 && sudo setcap cap_net_bind_service=+ep "$binary"; then
        echo "velmaris may now listen on port $port (cap_net_bind_service set on $binary)."
    elif [ ! -f "$ini" ]; then
        printf '[General]\r\nFtpPort=2121\r\n' >"$ini"
        echo "Port $port needs root; wrote $ini with FtpPort=2121. Point the devices at port 2121."
    else
        echo "Warning: port $port needs root or cap_net_bind_service; set FtpPort in $ini to 1024 or above." >&2
    fi
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    exec "$binary" --headless
fi
exec "$binary"
