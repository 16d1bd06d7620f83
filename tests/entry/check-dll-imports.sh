#!/bin/sh
# The plug-in must load on a bare Windows: it may import only DLLs every system has.
#   check-dll-imports.sh FILE [ALSO_ALLOWED.dll...]
# The program orbelune.exe names the further system DLLs it uses (COM, the shell, security).
set -eu
dll=$1
shift
imports=$(x86_64-w64-mingw32-objdump -p "$dll" | sed -n 's/^[[:space:]]*DLL Name: //p')
echo "imports: $(echo $imports)"
[ -n "$imports" ] || { echo "no import table found"; exit 1; }
for name in $imports; do
    lower=$(echo "$name" | tr '[:upper:]' '[:lower:]')
    case $lower in
        kernel32.dll|user32.dll|msvcrt.dll|api-ms-win-*) continue ;;
    esac
    allowed=0
    for also in "$@"; do
        [ "$lower" = "$also" ] && allowed=1
    done
    [ "$allowed" = 1 ] || { echo "imports a non-system DLL: $name"; exit 1; }
done
