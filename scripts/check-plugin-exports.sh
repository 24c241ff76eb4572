#!/usr/bin/env bash
# Fails when a plug-in exports any dynamic symbol besides its entry point "ostrana_plugin_api":
# an exported symbol can interpose on the host's or bind other libraries to the plug-in, and a
# plug-in exporting standard template instances is never unloaded. "--entry NAME" checks
# another loadable module against its own entry point (the Python module's PyInit__qvtPY).
set -uo pipefail
entry=ostrana_plugin_api
if [ "${1:-}" = "--entry" ]; then
  entry=$2
  shift 2
fi
status=0
for plugin in "$@"; do
  extra=$(nm -D --defined-only "$plugin" | awk '{print $NF}' | grep -v -x "$entry" || true)
  if [ -n "$extra" ]; then
    echo "$plugin exports more than its entry point:"
    echo "$extra" | head -20
    status=1
  fi
done
exit $status
