#!/usr/bin/env bash
# Which folder may not include which: the companion's front and its plug-in process never include
# each other's files, what both are built from includes neither, and what ships never reaches into
# the test rig. Fails, naming each include that crosses, when one does.
#   check-layers.sh [ROOT]   (default: this repository)
set -euo pipefail
root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}"

# folder: folders its files may not include
rules=(
    "vantorhost/companion/front:vantorhost/companion/worker"
    "vantorhost/companion/worker:vantorhost/companion/front"
    "vantorhost/companion/link:vantorhost/companion/front vantorhost/companion/worker vantorhost/companion/common"
    "vantorhost/companion/common:vantorhost/companion/front vantorhost/companion/worker vantorhost/companion/link"
    "standins:testhost tests"
    "records:testhost tests"
    "vantorhost:testhost tests standins"
)
crossing=0
for rule in "${rules[@]}"; do
    folder=${rule%%:*}
    for forbidden in ${rule#*:}; do
        while IFS= read -r hit; do
            [ -n "$hit" ] || continue
            echo "layers: ${hit#"$root/"} includes $forbidden/ from $folder/"
            crossing=1
        done < <(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]$forbidden/" "$root/$folder" || true)
    done
done
# Every file of the companion says by its folder which process runs it.
strays=$(find "$root/vantorhost/companion" -maxdepth 1 -type f \( -name '*.cpp' -o -name '*.h' \) || true)
if [ -n "$strays" ]; then
    echo "layers: companion files outside front/, worker/, link/ and common/:"
    echo "$strays"
    crossing=1
fi
[ "$crossing" -eq 0 ] && echo "layers: no include crosses a folder it may not"
exit "$crossing"
