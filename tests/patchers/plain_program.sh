# plain_program.sh - sourced by the tests that run the program under an
# address-space limit (ulimit -v), which AddressSanitizer cannot live with.
#
#   plain_program_check TEST KROPLAY
#     fails the test (exit 1, saying why) unless KROPLAY is a program built
#     without sanitizers (build/run).
#   plain_program_stage KROPLAY FOLDER
#     makes FOLDER/app the program's application folder (the program linked
#     or copied in, with the resources beside it) and FOLDER/home/.config an
#     empty settings folder; the test runs the program with HOME and
#     XDG_CONFIG_HOME there.

plain_program_check() {
    if [ ! -x "$2" ]; then
        echo "$1: no program at $2 (build build/run first: the test needs a program without sanitizers)"
        exit 1
    fi
    if ldd "$2" | grep -q 'libasan'; then
        echo "$1: $2 is built with AddressSanitizer, which cannot run under a memory limit"
        exit 1
    fi
}

plain_program_stage() {
    local program=$1 folder=$2 r
    mkdir -p "$folder/app" "$folder/home/.config" || exit 1
    ln "$program" "$folder/app/kroplay" 2>/dev/null || cp "$program" "$folder/app/kroplay" || exit 1
    for r in interfaces docs mididrivers libkroapi.so.1 externals; do
        [ -e "$(dirname "$program")/$r" ] && ln -s "$(cd "$(dirname "$program")" && pwd)/$r" "$folder/app/$r"
    done
    return 0
}
