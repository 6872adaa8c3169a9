#!/usr/bin/env bash
# Checks the packages of scripts/package.sh as a user's machine gets them: lintian finds no errors;
# installed (as root), the menu entries and the metadata are valid and the installed programs run
# from the PATH (tests/e2e/test_installed.py); removed, none of their files is left.
set -euo pipefail
cd "$(dirname "$0")/.."
packages=(build/default/packages/flowmeters_*.deb build/default/packages/flowmeters-simulator_*.deb)
lintian --fail-on error --tag-display-limit 0 "${packages[@]}"

if [ "$(id -u)" -ne 0 ]; then
  echo "package-check: installing and removing the packages needs root; skipped"
  exit 0
fi
if dpkg-query -W -f='${Status}' flowmeters 2>/dev/null | grep -q "install ok installed"; then
  echo "package-check: flowmeters is installed already; not touching it" >&2
  exit 1
fi
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${packages[@]/#/./}"
removed=0
remove() {
  [ "$removed" -eq 1 ] && return
  removed=1
  DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -q flowmeters flowmeters-simulator
}
trap remove EXIT
files=$(dpkg-query -L flowmeters flowmeters-simulator)

desktop-file-validate /usr/share/applications/org.flowmeters.*.desktop
appstreamcli validate --no-net /usr/share/metainfo/org.flowmeters.Flowmeters.metainfo.xml
metersim --help > /dev/null
FLOW_INSTALLED=1 ctest --test-dir build/default -R '^e2e_test_installed$' --output-on-failure

remove
left=0
while IFS= read -r path; do
  [ -z "$path" ] || [ -d "$path" ] && continue
  if [ -e "$path" ] || [ -L "$path" ]; then
    echo "package-check: left behind: $path" >&2
    left=1
  fi
done <<< "$files"
[ -e /usr/lib/flowmeters ] && { echo "package-check: left behind: /usr/lib/flowmeters" >&2; left=1; }
exit $left
