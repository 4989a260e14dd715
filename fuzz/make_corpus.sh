#!/usr/bin/env bash
# A starting corpus for the fuzz entry points, from the sample archive's sources:
#   fuzz/make_corpus.sh OUT_DIR   (makes OUT_DIR/xml, OUT_DIR/mat)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
sample="$here/../examples/sample"
out="$1"
mkdir -p "$out/xml" "$out/mat" "$out/img"
cp "$sample"/*.zeph "$sample/Product.xml" "$out/xml/"
for domain in Chrome Wood Tiles Glow; do
  { cat "$sample/QORMaterialRef.zeph"; printf '\0'; cat "$sample/Domain_$domain.zeph"; } > "$out/mat/$domain"
done
