# Sourced by the GIMP plug-in's tests, benchmark and screenshot: a private GIMP 2.10 profile and
# a headless run on one Script-Fu file.
#   gimp_profile DIR PLUGIN...   makes DIR/profile (its gimprc points plug-in-path at DIR/plug-ins,
#                                where each PLUGIN executable is linked in as NAME/NAME) and
#                                DIR/home, and exports GIMP2_DIRECTORY and HOME to them
#   gimp_batch SCRIPT            runs gimp-console-2.10 on SCRIPT, then quits GIMP
# The native build's sanitizers find no fault in GTK's own allocations: leak checks stay off in
# the plug-ins GIMP starts.

gimp_profile() {
    local dir=$1
    shift
    mkdir -p "$dir/profile" "$dir/home" "$dir/plug-ins"
    local folder
    for folder in brushes dynamics fonts gradients palettes patterns tool-presets; do
        mkdir -p "$dir/profile/$folder"
    done
    local plugin name
    for plugin in "$@"; do
        name=$(basename "$plugin")
        mkdir -p "$dir/plug-ins/$name"
        ln -sf "$(realpath "$plugin")" "$dir/plug-ins/$name/$name"
    done
    printf '(plug-in-path "%s:/usr/lib/gimp/2.0/plug-ins")\n' "$dir/plug-ins" >"$dir/profile/gimprc"
    export GIMP2_DIRECTORY=$dir/profile HOME=$dir/home
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
}

gimp_batch() {
    gimp-console-2.10 -i -d -f -b "(load \"$1\")" -b '(gimp-quit 0)'
}
