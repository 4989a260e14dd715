// The preview page's viewer: the exported GLB on a grid of lit spheres with
// labels, orbit controls, a click that shows what a material holds, and the
// elements that failed with their reasons.
import * as THREE from 'three';
import { GLTFLoader } from 'three/addons/loaders/GLTFLoader.js';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';
import { RoomEnvironment } from 'three/addons/environments/RoomEnvironment.js';
import { CSS2DRenderer, CSS2DObject } from 'three/addons/renderers/CSS2DRenderer.js';
import { failingElements, materialSummary } from './report.js';

const scene = window.ZEPHMAT_SCENE;
const view = document.getElementById('view');

function bytesOf(base64) {
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
  return bytes.buffer;
}

// A checkerboard behind the grid, so that transparency shows.
function checkerboard(width, height) {
  const canvas = document.createElement('canvas');
  canvas.width = canvas.height = 64;
  const context = canvas.getContext('2d');
  for (let y = 0; y < 8; ++y)
    for (let x = 0; x < 8; ++x) {
      context.fillStyle = (x + y) % 2 ? '#b4b4b4' : '#e6e6e6';
      context.fillRect(x * 8, y * 8, 8, 8);
    }
  const texture = new THREE.CanvasTexture(canvas);
  texture.colorSpace = THREE.SRGBColorSpace;
  texture.wrapS = texture.wrapT = THREE.RepeatWrapping;
  texture.magFilter = THREE.NearestFilter;
  texture.repeat.set(width / 2, height / 2);
  return new THREE.Mesh(new THREE.PlaneGeometry(width, height),
                        new THREE.MeshBasicMaterial({ map: texture, side: THREE.DoubleSide }));
}

function label(node) {
  const data = node.userData;
  const element = document.createElement('div');
  element.className = 'label';
  const what = document.createElement('div');
  const key = document.createElement('b');
  key.textContent = data.key === null || data.key === undefined ? data.material : `#${data.key}`;
  what.append(key, ` ${data.kind}`);
  // Long positions keep their end, the part that tells elements apart.
  const where = document.createElement('div');
  where.className = 'where';
  where.textContent = `${data.entry} ${data.path}`;
  element.append(what, where);
  const object = new CSS2DObject(element);
  object.position.set(0, -1.2, 0);
  object.center.set(0.5, 0);
  return object;
}

function showSelected(node) {
  const box = document.getElementById('selected');
  box.className = '';
  box.replaceChildren();
  const data = node.userData;
  const title = document.createElement('div');
  title.textContent = `${data.entry} ${data.path} — key ${data.key ?? '(none)'}, ${data.kind}`;
  const pre = document.createElement('pre');
  pre.textContent = JSON.stringify(materialSummary(scene.report, data.material), null, 1);
  box.append(title, pre);
}

function showReport(report) {
  document.getElementById('archive').textContent = report.archive ?? '';
  const failures = failingElements(report);
  const elements = (report.elements ?? []).length;
  const materials = Object.keys(report.materials ?? {}).length;
  document.getElementById('counts').textContent =
    `${elements} elements, ${materials} materials, ${failures.length} failing`;
  const list = document.getElementById('failures');
  if (failures.length === 0) list.outerHTML = '<div class="hint">none</div>';
  for (const failure of failures) {
    const item = document.createElement('li');
    item.textContent = `${failure.entry} ${failure.path}: ${failure.reason}`;
    list.append(item);
  }
}

async function main() {
  showReport(scene.report);
  const renderer = new THREE.WebGLRenderer({ antialias: true, preserveDrawingBuffer: true });
  renderer.setPixelRatio(window.devicePixelRatio);
  renderer.outputColorSpace = THREE.SRGBColorSpace;
  view.append(renderer.domElement);
  const labels = new CSS2DRenderer();
  labels.domElement.style.position = 'absolute';
  labels.domElement.style.top = '0';
  labels.domElement.style.pointerEvents = 'none';
  view.append(labels.domElement);

  const world = new THREE.Scene();
  world.background = new THREE.Color(0xf4f4f4);
  // Neutral light from a room, so that metals have something to reflect,
  // and a key light from the upper left, so that the highlight sits off
  // each sphere's centre.
  const environment = new THREE.PMREMGenerator(renderer);
  world.environment = environment.fromScene(new RoomEnvironment(), 0.04).texture;
  world.environmentIntensity = 0.6;
  const key = new THREE.DirectionalLight(0xffffff, 1.6);
  key.position.set(-4, 5, 6);
  world.add(key, new THREE.AmbientLight(0xffffff, 0.5));

  const gltf = await new GLTFLoader().parseAsync(bytesOf(scene.glb), '');
  const root = gltf.scene;
  world.add(root);
  const nodes = [];
  root.traverse((object) => { if (object.userData && object.userData.material) nodes.push(object); });
  for (const node of nodes) node.add(label(node));

  const box = new THREE.Box3().setFromObject(root);
  if (box.isEmpty()) box.set(new THREE.Vector3(-1, -1, -1), new THREE.Vector3(1, 1, 1));
  const size = box.getSize(new THREE.Vector3());
  const centre = box.getCenter(new THREE.Vector3());
  const backdrop = checkerboard(size.x + 3, size.y + 3);
  backdrop.position.set(centre.x, centre.y - 0.3, box.min.z - 0.6);
  world.add(backdrop);

  const camera = new THREE.PerspectiveCamera(35, 1, 0.1, 500);
  const controls = new OrbitControls(camera, renderer.domElement);
  function resize() {
    const width = view.clientWidth, height = view.clientHeight;
    renderer.setSize(width, height);
    labels.setSize(width, height);
    camera.aspect = width / height;
    // Fit the grid (and its labels) in both directions.
    const fit = Math.max((size.y + 1.5) / 2, (size.x + 1) / 2 / camera.aspect);
    const distance = fit / Math.tan(THREE.MathUtils.degToRad(camera.fov / 2)) + size.z / 2;
    camera.position.set(centre.x, centre.y - 0.3, centre.z + distance);
    controls.target.set(centre.x, centre.y - 0.3, centre.z);
    camera.updateProjectionMatrix();
    controls.update();
  }
  window.addEventListener('resize', () => { resize(); render(); });
  function render() {
    renderer.render(world, camera);
    labels.render(world, camera);
  }
  controls.addEventListener('change', render);
  resize();

  // A click (not a drag) picks the sphere under the pointer.
  const pointer = new THREE.Vector2();
  const raycaster = new THREE.Raycaster();
  let down = null;
  renderer.domElement.addEventListener('pointerdown', (event) => { down = [event.clientX, event.clientY]; });
  renderer.domElement.addEventListener('pointerup', (event) => {
    if (!down || Math.hypot(event.clientX - down[0], event.clientY - down[1]) > 4) return;
    const bounds = renderer.domElement.getBoundingClientRect();
    pointer.set(((event.clientX - bounds.left) / bounds.width) * 2 - 1, -((event.clientY - bounds.top) / bounds.height) * 2 + 1);
    raycaster.setFromCamera(pointer, camera);
    const hit = raycaster.intersectObjects(nodes, false)[0];
    if (hit) showSelected(hit.object);
  });

  render();
  // Where each sphere is on screen, for people's tools and the page's test.
  const bounds = renderer.domElement.getBoundingClientRect();
  window.ZEPHMAT_SPHERES = nodes.map((node) => {
    const position = node.getWorldPosition(new THREE.Vector3());
    const edge = position.clone().add(new THREE.Vector3(1, 0, 0)).project(camera);
    const at = position.clone().project(camera);
    const x = (at.x + 1) / 2 * bounds.width, y = (1 - at.y) / 2 * bounds.height;
    return { ...node.userData, x, y, radius: Math.abs((edge.x + 1) / 2 * bounds.width - x) };
  });
  // The colour the page shows at a point of the canvas (CSS pixels).
  const probe = document.createElement('canvas').getContext('2d', { willReadFrequently: true });
  window.zephmatPixel = (x, y) => {
    const scale = renderer.getPixelRatio();
    probe.canvas.width = renderer.domElement.width;
    probe.canvas.height = renderer.domElement.height;
    probe.drawImage(renderer.domElement, 0, 0);
    return Array.from(probe.getImageData(Math.round(x * scale), Math.round(y * scale), 1, 1).data);
  };
  window.ZEPHMAT_READY = true;
}

main().catch((error) => {
  console.error(error);
  document.getElementById('selected').textContent = `The scene could not be shown: ${error.message}`;
});
