# Sourced by the tests that run Windows programs under wine64, with $wine
# set to it: a scratch folder $work with a prefix of its own, one wine
# server for the whole run, and $wine a wrapper that runs it without
# address space randomisation, where that is allowed.  Everything goes
# when the test ends.
work=$(mktemp -d)
wineserver=${wine%/*}/wineserver
[ -x "$wineserver" ] || wineserver=wineserver
# No display, no offer to install Mono or Gecko: console programs only.
# The server keeps its socket under TMPDIR, which goes with the work.
WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' TMPDIR=$work/tmp
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES TMPDIR
unset DISPLAY WAYLAND_DISPLAY
mkdir "$WINEPREFIX" "$TMPDIR"
trap '"$wineserver" -k > /dev/null 2>&1; "$wineserver" -w > /dev/null 2>&1; rm -rf "$work"' EXIT
trap 'exit 1' HUP INT TERM

# One server for the whole run, started before any wine process and kept
# until the end.  A server started on demand stops as soon as its last
# process ends (Debian's wrapper starts it with -p0), and the next case's
# process, started a few milliseconds later, could connect to it while it
# was going: "wine client error:0: recvmsg: Connection reset by peer".
# This one waits a minute after its last process, far longer than any gap
# between cases, and then goes by itself should the run be killed.
"$wineserver" -p60
# Wine maps some things at fixed addresses, the shared user data at
# 7FFE0000h among them; now and then address space randomisation has put
# something of the process there first, and wine ends with status 1
# ("failed to map the shared user data", said only with WINEDEBUG on).
# Each wine process runs with randomisation off, where that is allowed.
if setarch "$(uname -m)" -R true 2> /dev/null; then
    printf '#!/bin/sh\nexec setarch "%s" -R "%s" "$@"\n' "$(uname -m)" "$wine" > "$work/wine"
    chmod +x "$work/wine"
    wine=$work/wine
fi
