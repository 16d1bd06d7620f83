#!/bin/sh
# The plug-in must load on a bare Windows: it may import only DLLs every system has.
set -eu
dll=$1
imports=$(x86_64-w64-mingw32-objdump -p "$dll" | sed -n 's/^[[:space:]]*DLL Name: //p')
echo "imports: $(echo $imports)"
[ -n "$imports" ] || { echo "no import table found"; exit 1; }
for name in $imports; do
    case $(echo "$name" | tr '[:upper:]' '[:lower:]') in
        kernel32.dll|user32.dll|msvcrt.dll|api-ms-win-*) ;;
        *) echo "imports a non-system DLL: $name"; exit 1 ;;
    esac
done
