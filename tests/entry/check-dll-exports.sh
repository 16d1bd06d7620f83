#!/bin/sh
# A host finds the plug-in's functions by these names and ordinals and by nothing else: the
# export table must hold exactly FilterGetTitle @1, FilterProc @2, FilterOption @3, empty slots
# 4 ... 9, and the loader entry routine as _DllMainCRTStartup @10, under the name TUVANEL.dll.
set -eu
dll=$1
dump=$(x86_64-w64-mingw32-objdump -p "$dll")
table=$(echo "$dump" | sed -n '/^The Export Tables/,/^The /p')
failed=0
fail() {
    echo "$1"
    failed=1
}
field() {
    echo "$table" | sed -n "s/^[[:space:]]*$1[[:space:]]*//p" | head -n 1
}

name=$(field 'Name' | awk '{print $2}')
[ "$name" = "TUVANEL.dll" ] || fail "export name is '$name', not TUVANEL.dll"
[ "$(field 'Ordinal Base')" = "1" ] || fail "ordinal base is not 1"
[ "$(field 'Export Address Table')" = "0000000a" ] || fail "the address table has not 10 slots"
[ "$(field '\[Name Pointer\/Ordinal\] Table')" = "00000004" ] || fail "there are not 4 names"

# Ordinals with an address, each with its address: "ordinal rva".
addresses=$(echo "$table" | sed -n '/^Export Address Table -- Ordinal Base/,/^$/p' |
    sed -n 's/^[[:space:]]*\[ *[0-9]*\] +base\[ *\([0-9]*\)\] \([0-9a-f]*\) Export RVA$/\1 \2/p')
ordinals=$(echo "$addresses" | awk '{print $1}' | tr '\n' ' ')
[ "$ordinals" = "1 2 3 10 " ] || fail "ordinals with an address are '$ordinals', not 1 2 3 10"

# Names with their ordinals (the table gives the slot, ordinal - 1), sorted by name.
names=$(echo "$table" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
    sed -n 's/^[[:space:]]*\[ *\([0-9]*\)\] \(.*\)$/\2 \1/p' | awk '{print $1 "@" $2 + 1}' |
    sort | tr '\n' ' ')
expected="FilterGetTitle@1 FilterOption@3 FilterProc@2 _DllMainCRTStartup@10 "
[ "$names" = "$expected" ] || fail "names are '$names', not '$expected'"

entry=$(echo "$dump" | sed -n 's/^AddressOfEntryPoint[[:space:]]*0*//p')
ordinal10=$(echo "$addresses" | awk '$1 == 10 {print $2}' | sed 's/^0*//')
[ -n "$entry" ] && [ "$entry" = "$ordinal10" ] ||
    fail "ordinal 10 (rva '$ordinal10') is not the entry point (rva '$entry')"

[ $failed -eq 0 ] && echo "exports: $names"
exit $failed
