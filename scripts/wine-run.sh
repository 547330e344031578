#!/usr/bin/env bash
# Runs one Windows program under Wine: the cross build's test launcher. Inside a session of
# scripts/wine-session.sh it uses that session; outside one it makes a session for itself.
# Usage: scripts/wine-run.sh PROGRAM.exe [ARG...]     exits with the program's status
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ -n "${TAVRO_WINE_SESSION:-}" ] || exec "$here/wine-session.sh" "$0" "$@"
exec wine "$@"
