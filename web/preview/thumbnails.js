// Tile thumbnails: each material's sphere drawn once by the studio and
// kept, copied into whichever tile canvas shows it. Drawing happens in
// animation frames within a time budget, so that scrolling through
// thousands of tiles stays smooth; what scrolled away is not drawn.

// Thumbnails kept; the rest are drawn again when they come back.
const Kept = 2000;
const FrameBudgetMs = 12;

export class Thumbnails {
  constructor(studio, meshes, catalogue, pixels) {
    this.studio = studio;
    this.meshes = meshes;
    this.catalogue = catalogue;
    this.pixels = pixels;
    this.kept = new Map();      // tile -> canvas, oldest first
    this.loaded = new Map();    // tile -> mesh, or null when the scene has none
    this.wanted = new Map();    // tile canvas -> tile
    this.scheduled = false;
    this.onSettled = null;      // called whenever nothing is left to draw
  }

  // Shows tile t in the canvas: at once when drawn before, else soon.
  want(t, canvas) {
    const kept = this.kept.get(t);
    if (kept) {
      this.kept.delete(t);
      this.kept.set(t, kept);
      this.copy(kept, canvas);
      this.wanted.delete(canvas);
      return;
    }
    this.wanted.set(canvas, t);
    this.schedule();
  }

  drop(canvas) {
    this.wanted.delete(canvas);
  }

  pending() {
    return this.wanted.size;
  }

  copy(from, canvas) {
    const context = canvas.getContext('2d');
    context.clearRect(0, 0, canvas.width, canvas.height);
    context.drawImage(from, 0, 0, canvas.width, canvas.height);
  }

  schedule() {
    if (this.scheduled) return;
    this.scheduled = true;
    requestAnimationFrame(() => this.frame());
  }

  frame() {
    this.scheduled = false;
    const start = performance.now();
    // A batch of spheres whose materials are loaded and compiled, drawn at
    // once; the rest start loading.
    const batch = [];
    const meshes = [];
    let stopped = false;
    for (const [canvas, t] of this.wanted) {
      if (batch.length === this.studio.cells || performance.now() - start > FrameBudgetMs) {
        stopped = true;
        break;
      }
      const tile = this.catalogue.tiles[t];
      if (tile.material === undefined) {
        this.finish(t, canvas, this.placeholder('no material', '#b3261e'));
        continue;
      }
      if (!this.loaded.has(t)) {
        const id = this.catalogue.materials[tile.material].id;
        this.loaded.set(t, undefined);
        this.meshes.mesh(id).then(
          (mesh) => { this.loaded.set(t, mesh); this.schedule(); },
          (error) => { console.warn(`material ${id}: ${error.message}`); this.loaded.set(t, null); this.schedule(); });
        continue;
      }
      const mesh = this.loaded.get(t);
      if (mesh === undefined) continue;  // still loading
      if (mesh === null) {
        this.finish(t, canvas, this.placeholder('not in the scene', '#666'));
        continue;
      }
      batch.push([canvas, t]);
      meshes.push(mesh);
    }
    let drew = false;
    if (batch.length && this.studio.ready(meshes, () => this.schedule())) {
      const drawn = batch.map(() => this.canvas());
      this.studio.drawCells(meshes, drawn.map((canvas) => canvas.getContext('2d')));
      batch.forEach(([canvas, t], k) => this.finish(t, canvas, drawn[k]));
      drew = true;
    }
    // What is left waits on a load or a compile, each of which asks for a
    // frame when done, or on the next frame.
    if (this.wanted.size === 0) this.onSettled?.();
    else if (stopped || drew) this.schedule();
  }

  finish(t, canvas, drawn) {
    this.kept.set(t, drawn);
    if (this.kept.size > Kept) this.kept.delete(this.kept.keys().next().value);
    this.copy(drawn, canvas);
    this.wanted.delete(canvas);
    // Other canvases may show the same tile (none today, cheap to honour).
    for (const [other, u] of this.wanted) if (u === t) { this.copy(drawn, other); this.wanted.delete(other); }
  }

  canvas() {
    const canvas = document.createElement('canvas');
    canvas.width = canvas.height = this.pixels;
    return canvas;
  }

  // A tile without a sphere: a crossed circle and a word.
  placeholder(text, colour) {
    const canvas = this.canvas();
    const context = canvas.getContext('2d');
    const size = this.pixels, r = size * 0.36;
    context.strokeStyle = colour;
    context.lineWidth = Math.max(2, size / 40);
    context.setLineDash([size / 25, size / 40]);
    context.beginPath();
    context.arc(size / 2, size / 2 - size * 0.04, r, 0, 2 * Math.PI);
    context.stroke();
    context.setLineDash([]);
    context.fillStyle = colour;
    context.font = `${Math.round(size / 9)}px sans-serif`;
    context.textAlign = 'center';
    context.fillText(text, size / 2, size / 2 + size * 0.02, size * 0.9);
    return canvas;
  }
}
