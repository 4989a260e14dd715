#!/usr/bin/env bash
# Builds the Debian package of a build tree with cpack, installs it with
# dpkg, imports the sample archive with the zephmat it installed (no
# environment variable set), and removes the package again, whatever
# happened. Exit 77 (skipped) when not root or when a qorrmaimport package
# is installed already (it is not ours to replace).
# Usage: deb_package_test.sh BUILD_DIR SAMPLE_ARCHIVE WORK_DIR
set -euo pipefail
build=$1 sample=$2 work=$3

if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: installing a package needs root"
  exit 77
fi

rm -rf "$work"
mkdir -p "$work"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log"
  exit 1
}
deb=$(ls "$work"/qorrmaimport_*.deb)
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'

# One package install at a time on this machine, whoever runs the tests.
exec 9>/tmp/qorrmaimport-deb-test.lock
flock 9
if dpkg-query -W -f='${Status}' qorrmaimport 2>/dev/null | grep -q "install ok installed"; then
  echo "skipped: a qorrmaimport package is installed already"
  exit 77
fi
trap 'dpkg --purge qorrmaimport >/dev/null 2>&1 || true' EXIT
# dpkg refuses at once while apt or dpkg runs elsewhere on the machine:
# wait for it a while rather than fail.
for try in $(seq 1 30); do
  if dpkg -i "$deb" >"$work/dpkg.log" 2>&1; then
    break
  fi
  if ! grep -q "lock" "$work/dpkg.log" || [ "$try" -eq 30 ]; then
    cat "$work/dpkg.log"
    exit 1
  fi
  sleep 2
done

env -i /usr/bin/zephmat "$sample" --json "$work/report.json"
/usr/bin/python3 - "$work/report.json" <<'PY'
import json, sys
report = json.load(open(sys.argv[1]))
kinds = [report["materials"][e["material"]]["kind"] for e in report["elements"] if e["material"]]
assert kinds == ["basic", "textured", "mapped", "shader"], kinds
path = report["materials"]["m1"]["texture_image"]["path"]
assert path.startswith("/usr/share/QORRmaImport/resources/"), path
print("installed zephmat imported the sample:", ", ".join(kinds))
PY
man -w zephmat >/dev/null 2>&1 || test -f /usr/share/man/man1/zephmat.1
dpkg --purge qorrmaimport
trap - EXIT
if [ -e /usr/bin/zephmat ]; then
  echo "the package left /usr/bin/zephmat behind"
  exit 1
fi
echo "deb package: ok"
