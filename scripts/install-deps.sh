#!/usr/bin/env bash
# Puts every dependency of the build and of all test layers on a Debian 12 machine (run as root).
# Idempotent: packages already present are not fetched again, and npm ci runs only when the lock changed.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

apt_packages=(
  build-essential cmake pkg-config ninja-build git
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev librsvg2-common
  nlohmann-json3-dev libzip-dev zipcmp zipmerge ziptool libxml2-dev libxml2-utils libgumbo-dev libqpdf-dev
  libcurl4-openssl-dev libsodium-dev minisign libbrotli-dev brotli libx11-dev libxi-dev zlib1g-dev
  libgtest-dev libgmock-dev clang libclang-rt-14-dev
  xvfb xauth webkit2gtk-driver dbus-x11 libgl1-mesa-dri
  imagemagick x11-utils xdotool xclip poppler-utils qpdf unzip zip python3 curl openssl
  openbox python3-gi pngcheck fonts-dejavu-core
  pulseaudio
  chromium libreoffice-impress
  nodejs npm
)

missing=()
for p in "${apt_packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# A machine may bring its own node and npm outside Debian's packages: keep them.
if command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1; then
  filtered=()
  for p in "${missing[@]}"; do [[ "$p" == nodejs || "$p" == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]+"${filtered[@]}"}")
fi
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Front-end libraries and test tools at the exact versions of the lock file.
cd "$here"
stamp=node_modules/.lock-stamp
if [[ ! -f "$stamp" ]] || ! cmp -s package-lock.json "$stamp"; then
  npm ci --no-audit --no-fund
  cp package-lock.json "$stamp"
fi
