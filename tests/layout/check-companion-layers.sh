#!/usr/bin/env bash
# The companion's folders say which process runs a file: front/ and worker/ never include each
# other, and what both are built from (link/, common/) includes neither. Fails, naming each
# include that crosses, when one does.
set -euo pipefail
companion="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/vantorhost/companion}"

# folder: the folders of the companion its files may not include
rules=(
    "front:worker"
    "worker:front"
    "link:front worker common"
    "common:front worker link"
)
crossing=0
for rule in "${rules[@]}"; do
    folder=${rule%%:*}
    for forbidden in ${rule#*:}; do
        while IFS= read -r hit; do
            [ -n "$hit" ] || continue
            echo "companion layers: $hit includes $forbidden/ from $folder/"
            crossing=1
        done < <(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]vantorhost/companion/$forbidden/" \
                     "$companion/$folder" || true)
    done
done
strays=$(find "$companion" -maxdepth 1 -type f \( -name '*.cpp' -o -name '*.h' \) || true)
if [ -n "$strays" ]; then
    echo "companion layers: files outside front/, worker/, link/ and common/:"
    echo "$strays"
    crossing=1
fi
[ "$crossing" -eq 0 ] && echo "companion layers: no include crosses between the front and the plug-in process"
exit "$crossing"
