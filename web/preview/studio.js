// The page's one WebGL context: a lit studio that draws spheres into cells
// of an offscreen canvas, copied from there into the 2D canvases of the
// tiles and of the panel. A context per tile would run out long before
// 16,000 materials (browsers keep a few dozen); a batch of cells drawn
// before any is copied waits for the GPU once, not once a sphere.
import * as THREE from 'three';
import { RoomEnvironment } from 'three/addons/environments/RoomEnvironment.js';

// three.js keeps prefiltered environments at 256 pixels a cube face or
// more; software WebGL takes seconds to blur one that size, and a sphere
// drawn 120 to 300 pixels wide shows no difference at 64.
class SmallEnvironments extends THREE.PMREMGenerator {
  _setSize(cubeSize) {
    this._cubeSize = THREE.MathUtils.floorPowerOfTwo(cubeSize);
  }
}
const EnvironmentSize = 64;

// Far enough that a sphere of radius 1 fills the view with a small margin.
export const SphereDistance = 4.4;

export class Studio {
  // Cells of cell pixels, columns x columns of them, and room for one
  // view of large pixels.
  constructor(cell, columns, large) {
    this.cell = cell;
    this.columns = columns;
    this.size = Math.max(cell * columns, large);
    this.renderer = new THREE.WebGLRenderer({ antialias: true, alpha: true, preserveDrawingBuffer: true });
    this.renderer.setPixelRatio(1);
    this.renderer.setSize(this.size, this.size, false);
    this.renderer.outputColorSpace = THREE.SRGBColorSpace;
    this.renderer.setClearColor(0x000000, 0);
    this.renderer.setScissorTest(true);
    this.scene = new THREE.Scene();
    // Neutral light from a room, so that metals have something to reflect,
    // and a key light from the upper left, so that the highlight sits off
    // the sphere's centre.
    const environment = new SmallEnvironments(this.renderer);
    this.scene.environment = environment.fromScene(new RoomEnvironment(), 0.04, 0.1, 100, { size: EnvironmentSize }).texture;
    this.scene.environmentIntensity = 0.6;
    environment.dispose();
    const key = new THREE.DirectionalLight(0xffffff, 1.6);
    key.position.set(-4, 5, 6);
    this.scene.add(key, new THREE.AmbientLight(0xffffff, 0.5));
    this.camera = Studio.camera();
    this.compiled = new WeakSet();  // meshes whose programs are ready
    this.compiling = new WeakSet();
  }

  static camera() {
    const camera = new THREE.PerspectiveCamera(30, 1, 0.1, 100);
    camera.position.set(0, 0, SphereDistance);
    return camera;
  }

  get cells() {
    return this.columns * this.columns;
  }

  // True when the meshes' shader programs are ready; else compiles them in
  // the background (all at once, where the browser can) and calls back
  // when they are. Drawing before would stall the page on each compile.
  ready(meshes, then) {
    const missing = meshes.filter((mesh) => !this.compiled.has(mesh));
    if (missing.length === 0) return true;
    const fresh = missing.filter((mesh) => !this.compiling.has(mesh));
    if (fresh.length) {
      const group = new THREE.Group();
      for (const mesh of fresh) {
        this.compiling.add(mesh);
        group.add(mesh);
      }
      const done = this.renderer.compileAsync(group, this.camera, this.scene);
      group.clear();
      const settle = () => {
        for (const mesh of fresh) this.compiled.add(mesh);
        then();
      };
      done.then(settle, settle);
    }
    return false;
  }

  render(mesh, x, y, pixels, camera) {
    camera.aspect = 1;
    camera.updateProjectionMatrix();
    this.renderer.setViewport(x, y, pixels, pixels);
    this.renderer.setScissor(x, y, pixels, pixels);
    this.scene.add(mesh);
    this.renderer.render(this.scene, camera);
    this.scene.remove(mesh);
  }

  // Copies the canvas region at (x, y) from the lower left corner, where
  // WebGL's viewports start, into the whole of the 2D context's canvas.
  copy(context, x, y, pixels) {
    const canvas = context.canvas;
    context.clearRect(0, 0, canvas.width, canvas.height);
    context.drawImage(this.renderer.domElement, x, this.size - y - pixels, pixels, pixels, 0, 0, canvas.width, canvas.height);
  }

  // Draws each mesh into its context with the studio's camera, up to
  // `cells` at a time.
  drawCells(meshes, contexts) {
    const placed = meshes.slice(0, this.cells).map((mesh, k) => {
      const x = (k % this.columns) * this.cell, y = Math.floor(k / this.columns) * this.cell;
      this.render(mesh, x, y, this.cell, this.camera);
      return [x, y];
    });
    placed.forEach(([x, y], k) => this.copy(contexts[k], x, y, this.cell));
  }

  // Draws the mesh seen by the camera into the whole of the context's
  // canvas, at most as large as the studio.
  draw(mesh, context, camera) {
    const pixels = Math.min(this.size, Math.max(context.canvas.width, context.canvas.height));
    this.render(mesh, 0, 0, pixels, camera);
    this.copy(context, 0, 0, pixels);
  }
}
