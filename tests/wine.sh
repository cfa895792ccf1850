#!/bin/sh
# Wine for the tests of a Windows build: wine.sh PREFIX WINE ARGUMENT... runs in the Wine
# prefix that WINEPREFIX names, or else in PREFIX, with Wine's own messages off (its "fixme"
# notes on standard error are not the program's) and without its menu builder, which would
# write menus and file types for the prefix's programs under the user's home. WINE is Wine's
# loader; ARGUMENT... is
#   --up    to start a server that stays up until --down, and Wine's own services with it,
#           away from any test's output: a service that a test's start left running would
#           hold that test's output open, and CTest would wait for it;
#   --down  to stop that server, and every Wine process of the prefix with it;
#   or a Windows program and its arguments, for WINE to run.
set -eu
WINEPREFIX=${WINEPREFIX:-$1}
WINEDEBUG=-all
WINEDLLOVERRIDES="winemenubuilder.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
wine=$2
shift 2
# Wine's server lies beside its loader.
server=$(dirname "$wine")/wineserver
case $1 in
  --up)
    # A server already up for this prefix serves as well.
    "$server" -p >/dev/null 2>&1 || true
    exec "$wine" wineboot --init >/dev/null 2>&1
    ;;
  --down) exec "$server" -k ;;
  *) exec "$wine" "$@" ;;
esac
