# Sourced by the .deb checks: what both packages must hold to.
#   expect_linked_libraries_declared DEB PATH WORK   every shared library the executable at PATH
#                                                    in DEB (./usr/...) links is declared through
#                                                    the package that holds it; calls `fail`
expect_linked_libraries_declared() {
    local deb=$1 path=$2 work=$3
    local depends library owner
    depends=$(dpkg-deb -f "$deb" Depends)
    dpkg-deb --fsys-tarfile "$deb" | tar -xO "$path" >"$work/linked"
    for library in $(objdump -p "$work/linked" | awk '$1 == "NEEDED" { print $2 }'); do
        owner=$(dpkg -S "*/x86_64-linux-gnu/$library" 2>/dev/null | head -n 1 | sed 's/[:,].*//')
        [ -n "$owner" ] || fail "no package holds $library"
        grep -q "\(^\|, \)$owner\( \|,\|$\)" <<<"$depends" ||
            fail "$library ($owner) is linked but not among the dependencies: $depends"
    done
}
