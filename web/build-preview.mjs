// Bundles the preview page's code with three.js into one classic script
// (pages opened from disk may not load modules): node build-preview.mjs OUTDIR
import { build } from 'esbuild';
import { copyFile, mkdir } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const out = process.argv[2];
if (!out) {
  console.error('usage: node build-preview.mjs OUTDIR');
  process.exit(2);
}
await mkdir(out, { recursive: true });
await build({
  entryPoints: [path.join(here, 'preview', 'main.js')],
  bundle: true,
  format: 'iife',
  minify: true,
  legalComments: 'eof',
  logLevel: 'warning',
  outfile: path.join(out, 'preview.js'),
});
await copyFile(path.join(here, 'preview', 'index.html'), path.join(out, 'index.html'));
