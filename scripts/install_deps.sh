#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages the build and the tests need,
# and only those that are missing. Non-interactive: safe as root with no
# standard input (CI); uses sudo when not root.
set -euo pipefail

# libudunits2-dev: units and time origins of the observation files.
# time (/usr/bin/time) and python3-netcdf4: the layout benchmark's peak
# memory and its files rewritten in other layouts. libhdf5-dev: strings the
# netCDF library cannot read, and the test files written with them.
packages=(cmake g++ make pkg-config libnetcdf-dev netcdf-bin liberfa-dev libudunits2-dev
          libgtest-dev libbenchmark-dev time python3-netcdf4 libhdf5-dev)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing missing packages: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q </dev/null
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
