# Sourced by the bench scripts: builds another revision of Zentrel (Release)
# in a scratch folder and the working tree in build/.
#   build_revisions REV TARGET...
# sets old_bin and new_bin to the two zentrel-run binaries and old_build and
# new_build to the two build folders.
build_tree() {  # source folder, build folder, targets
    local src=$1 dir=$2
    shift 2
    local generator=()
    [[ -f "$dir/CMakeCache.txt" ]] || generator=(-G Ninja)
    cmake -S "$src" -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DZENTREL_BENCH=ON >/dev/null
    # JOBS (8): the machine is shared.
    cmake --build "$dir" -j"${JOBS:-8}" --target "$@" >/dev/null
}

build_revisions() {
    local rev=$1
    shift
    local scratch=${COMPARE_SCRATCH:-${TMPDIR:-/tmp}/zentrel-compare}
    local commit
    commit=$(git -C "$root" rev-parse --verify "$rev^{commit}")
    local old_src="$scratch/src-$commit"
    if [[ ! -d "$old_src" ]]; then
        mkdir -p "$old_src"
        git -C "$root" archive "$commit" | tar -x -C "$old_src"
    fi
    echo "building $rev (${commit:0:12}) and the working tree"
    old_build="$scratch/build-$commit"
    new_build="$root/build"
    build_tree "$old_src" "$old_build" zentrel-run
    build_tree "$root" "$new_build" "$@"
    old_bin="$old_build/cli/zentrel-run"
    new_bin="$new_build/cli/zentrel-run"
}
