#!/usr/bin/env bash
# The host's folders are layers: each file may include only its own folder and those below it.
#   cli > commands > plugin > codecs > metadata > image, system, bytes
# and the plug-in's portable core (src/) includes nothing of the host's. Within src/relief/ a
# file and its header count as one, and their includes of each other's may form no circle.
#   check-layers.sh SOURCE_DIR
set -euo pipefail
root=${1:?source folder}
rank() {
    case $1 in
    cli) echo 6 ;; commands) echo 5 ;; plugin) echo 4 ;; codecs) echo 3 ;; metadata) echo 2 ;;
    image | system | bytes) echo 1 ;; *) echo 0 ;;
    esac
}
status=0
for file in "$root"/host/*/*.cpp "$root"/host/*/*.h; do
    folder=$(basename "$(dirname "$file")")
    own=$(rank "$folder")
    while IFS= read -r target; do
        to=${target%%/*}
        [ "$to" = "$folder" ] && continue
        other=$(rank "$to")
        [ "$other" -eq 0 ] && continue
        if [ "$other" -ge "$own" ]; then
            echo "${file#"$root"/}: includes $target, which is not below $folder"
            status=1
        fi
    done < <(sed -n 's/^#include "\([a-z]*\/[A-Za-z0-9]*\.h\)"/\1/p' "$file")
done
for file in $(find "$root/src" -name '*.cpp' -o -name '*.h'); do
    if grep -Eq '^#include "(cli|commands|plugin|codecs|metadata|image|system|bytes)/' "$file"; then
        echo "${file#"$root"/}: the plug-in's core includes the host"
        status=1
    fi
done
# One arrow per include of another relief header; tsort names the files of any circle.
arrows=$(for file in "$root"/src/relief/*.cpp "$root"/src/relief/*.h; do
    own=$(basename "${file%.*}")
    sed -n 's/^#include "relief\/\([A-Za-z0-9]*\)\.h"/\1/p' "$file" |
        while IFS= read -r target; do
            [ "$target" != "$own" ] && echo "$own $target"
        done
done)
if ! loops=$(printf '%s\n' "$arrows" | tsort 2>&1 >/dev/null) || [ -n "$loops" ]; then
    echo "src/relief: the includes form a circle:"
    echo "$loops"
    status=1
fi
[ $status -eq 0 ] && echo "every include points down"
exit $status
