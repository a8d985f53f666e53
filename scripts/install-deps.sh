#!/usr/bin/env bash
# Puts the dependencies on a Debian 12 machine (run as root): scripts/install-deps.sh [--run]
# With --run, only what building and running the program need (the run command's set-up); without it, also
# the tools of every test layer (the test command's). Idempotent: packages already present are not fetched
# again, and npm ci runs only when the lock, or the set of npm packages wanted, changed.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

set_wanted=all
case "${1:-}" in
  --run) set_wanted=run ;;
  "") ;;
  *) echo "usage: scripts/install-deps.sh [--run]" >&2; exit 2 ;;
esac

# Building: the compiler and build tools, the libraries' headers, GoogleTest (the project is configured
# with its tests, so CMake asks for it even when only the program is built), git (the About facts) and node
# with npm (the front-end packages, and the script that makes the icon data).
build_packages=(
  build-essential cmake pkg-config ninja-build git
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev
  nlohmann-json3-dev libzip-dev zipcmp zipmerge ziptool libxml2-dev libgumbo-dev libqpdf-dev libjpeg-dev
  libcurl4-openssl-dev libsodium-dev libbrotli-dev brotli libx11-dev libxi-dev zlib1g-dev
  libgtest-dev libgmock-dev
  nodejs npm
)
# Running: icons, fonts and WebGL's software drawing; Xvfb and a session bus for a machine with no display
# (the README's xvfb-run line).
run_packages=(
  librsvg2-common fonts-dejavu-core libgl1-mesa-dri
  xvfb xauth dbus-x11
)
# Testing: the sanitizer and fuzzer build, the driver of the end-to-end layer, the tools that look at windows
# and files, a window manager, a sound server, the headless browser and LibreOffice as a third-party reader.
test_packages=(
  clang libclang-rt-14-dev libxml2-utils minisign
  webkit2gtk-driver imagemagick x11-utils xdotool xclip poppler-utils qpdf unzip zip python3 curl openssl
  openbox python3-gi pngcheck
  pulseaudio
  chromium libreoffice-impress
)

apt_packages=("${build_packages[@]}" "${run_packages[@]}")
[[ "$set_wanted" == all ]] && apt_packages+=("${test_packages[@]}")

missing=()
for p in "${apt_packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# A machine may bring its own node and npm outside Debian's packages: keep them.
if command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1; then
  filtered=()
  for p in "${missing[@]+"${missing[@]}"}"; do [[ "$p" == nodejs || "$p" == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]+"${filtered[@]}"}")
fi
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Front-end libraries at the exact versions of the lock file; the test tools among them (devDependencies)
# only for the whole set. The stamp names the set installed and the lock it came from.
cd "$here"
stamp=node_modules/.lock-stamp
lock_sum="$(sha256sum < package-lock.json | cut -d' ' -f1)"
have="$(cat "$stamp" 2>/dev/null || true)"
if [[ "$have" != "all $lock_sum" && ( "$set_wanted" == all || "$have" != "run $lock_sum" ) ]]; then
  if [[ "$set_wanted" == run ]]; then
    npm ci --no-audit --no-fund --omit=dev
  else
    npm ci --no-audit --no-fund
  fi
  echo "$set_wanted $lock_sum" > "$stamp"
fi
