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
  chromium nodejs
  libgtk-3-dev xvfb
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg -s "$p" >/dev/null 2>&1; then
    missing+=("$p")
  fi
done

# Node.js may come from elsewhere with its own npm; Debian's npm only
# when there is none.
if ! command -v npm >/dev/null 2>&1; then
  missing+=(npm)
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "deps: installing ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The browser tests' npm packages, exactly as the lock file names them. No
# browser is downloaded: the tests use Debian's chromium.
browser_tests="$(cd "$(dirname "$0")/.." && pwd)/tests/browser"
if [ ! -d "$browser_tests/node_modules/playwright-core" ] ||
   [ "$browser_tests/package-lock.json" -nt "$browser_tests/node_modules/.package-lock.json" ]; then
  (cd "$browser_tests" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund)
fi
