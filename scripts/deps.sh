#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Idempotent: only
# packages that dpkg does not know as installed are fetched, and the package
# lists are refreshed only when something must be installed.
set -euo pipefail

packages=(
  cmake ninja-build g++ make pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libeigen3-dev
  libsodium-dev libzip-dev libkissfft-dev
  libsndfile1-dev libcurl4-openssl-dev
  libcpp-httplib-dev libssl-dev
  python3
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg -s "$p" >/dev/null 2>&1; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
echo "deps: installing ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
