#!/usr/bin/env bash
# Installs every Debian package the build, tests, content pipeline and benchmarks need.
# Idempotent: when everything is present it only runs dpkg-query and exits.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libsdl2-mixer-dev
  rapidjson-dev libcurl4-openssl-dev libcpp-httplib-dev libssl-dev libzip-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  openjdk-17-jdk-headless default-jdk-headless
  libcairo2-dev libfreetype-dev libvorbis-dev libogg-dev
  fonts-dejavu-core fonts-dejavu-extra fonts-liberation2 fonts-comic-neue fonts-open-sans
  fonts-comfortaa fonts-quicksand fonts-sil-andika
  xvfb xauth ccache
  libpugixml-dev
  # Quick PNG inflation (Engine/render/PlainPng.cpp).
  libdeflate-dev
  libboost-dev libsqlite3-dev sqlite3 libpq-dev postgresql zlib1g-dev curl
  libcli11-dev
  wrk nginx-light hyperfine
  # The clang build, the ThreadSanitizer build (its runtime; llvm-16's symbolizer names the
  # frames of a report) and the format check of the changed lines.
  clang-16 libclang-rt-16-dev llvm-16 clang-format-16 git
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
