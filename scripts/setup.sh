#!/usr/bin/env bash
# Installs the Debian packages that building and testing QORRmaImport need,
# and only those that are missing, then the pinned node packages of web/
# (npm ci, when package-lock.json changed since the last run). Safe to run
# again and again.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake ninja-build g++ pkg-config git
  libpugixml-dev libzip-dev zlib1g-dev libpng-dev libjpeg62-turbo-dev libstb-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libcli11-dev
  libtinygltf-dev nettle-dev parallel chromium
  python3 python3-jsonschema help2man dpkg-dev file
  clang libclang-rt-dev llvm
  time linux-perf valgrind
  openssh-server openssh-client rsync
)
# node and npm: Debian's, unless the machine already has them (a node from
# elsewhere brings its own npm, which Debian's npm package would conflict with).
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  packages+=(nodejs npm)
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  if [ "$status" != "install ok installed" ]; then
    missing+=("$p")
  fi
done

install_packages() {
  echo "setup: installing ${missing[*]}"
  if [ "$(id -u)" -eq 0 ]; then
    sudo_cmd=()
  elif command -v sudo >/dev/null 2>&1; then
    sudo_cmd=(sudo)
  else
    echo "setup: error: missing packages (${missing[*]}) and not root, and sudo is not available" >&2
    exit 1
  fi

  export DEBIAN_FRONTEND=noninteractive
  if ! "${sudo_cmd[@]}" apt-get update -q; then
    echo "setup: error: apt-get update failed; cannot install ${missing[*]}" >&2
    exit 1
  fi
  if ! "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"; then
    echo "setup: error: apt-get install failed for ${missing[*]}" >&2
    exit 1
  fi
}

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
else
  install_packages
fi

# The node packages, exactly as package-lock.json pins them; a copy of the
# lock file in node_modules tells that they are installed as it says.
stamp=web/node_modules/.installed-package-lock.json
if ! cmp -s web/package-lock.json "$stamp" 2>/dev/null; then
  echo "setup: npm ci in web/"
  if ! (cd web && npm ci --no-audit --no-fund); then
    echo "setup: error: npm ci failed in web/" >&2
    exit 1
  fi
  cp web/package-lock.json "$stamp"
fi
echo "setup: done"
