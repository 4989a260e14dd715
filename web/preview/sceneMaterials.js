// The exported scene's spheres by report material id, loaded one at a time
// when a tile or the panel first needs them: at 16,000 materials building
// every three.js material and texture up front would keep the grid empty
// for seconds.
import { LoadingManager } from 'three';
import { GLTFLoader } from 'three/addons/loaders/GLTFLoader.js';

function bytesOf(base64) {
  if (Uint8Array.fromBase64) return Uint8Array.fromBase64(base64);
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
  return bytes;
}

// The scene's images, "zephmat-image:SCRIPT/INDEX": scripts beside the
// page (scene-images-SCRIPT.js), each loaded once, when a material first
// needs one of its images. A page from disk may load scripts beside it but
// not fetch files, and an image element's pixels from disk could not go to
// WebGL. Decoded as three.js's own image bitmap loader decodes.
class ImageScripts {
  constructor() {
    this.isImageBitmapLoader = true;
    this.scripts = new Map();
  }

  script(index) {
    let promise = this.scripts.get(index);
    if (!promise) {
      promise = new Promise((resolve, reject) => {
        const element = document.createElement('script');
        element.src = `scene-images-${index}.js`;
        element.onload = () => {
          const images = window.ZEPHMAT_IMAGES?.[index];
          if (Array.isArray(images)) resolve(images);
          else reject(new Error(`${element.src} holds no images`));
        };
        element.onerror = () => reject(new Error(`${element.src} cannot be read`));
        document.head.append(element);
      });
      this.scripts.set(index, promise);
    }
    return promise;
  }

  load(url, onLoad, onProgress, onError) {
    const [script, index] = url.slice('zephmat-image:'.length).split('/').map(Number);
    this.script(script)
      .then((images) => {
        const [type, base64] = images[index] ?? [];
        if (typeof base64 !== 'string') throw new Error(`no image ${url}`);
        return createImageBitmap(new Blob([bytesOf(base64)], { type }), { premultiplyAlpha: 'none', colorSpaceConversion: 'none' });
      })
      .then(onLoad, onError);
  }
}

// Leaves the scene graph out of the loader's first pass; the parser then
// answers for each mesh on request.
class SkipScenes {
  constructor(parser) {
    this.name = 'zephmat_skip_scenes';
    this.parser = parser;
  }
  beforeRoot() {
    this.scenes = this.parser.json.scenes;
    this.parser.json.scenes = [];
    return null;
  }
}

export class SceneMaterials {
  // The scene's GLB in base64, and the meshes of the report's materials
  // by id where the page's data gives them (else the nodes' extras do).
  static async load(base64, meshOf = new Map()) {
    if (!base64) return new SceneMaterials(null, meshOf);
    const manager = new LoadingManager();
    manager.addHandler(/^zephmat-image:/, new ImageScripts());
    const loader = new GLTFLoader(manager);
    loader.register((parser) => new SkipScenes(parser));
    const gltf = await loader.parseAsync(bytesOf(base64).buffer, '');
    return new SceneMaterials(gltf.parser, meshOf);
  }

  constructor(parser, meshOf) {
    this.parser = parser;
    // Each node's extras name the report's material; its mesh draws it.
    this.meshOf = new Map(meshOf);
    for (const node of parser?.json.nodes ?? []) {
      const id = node.extras?.material;
      if (typeof id === 'string' && Number.isInteger(node.mesh) && !this.meshOf.has(id)) this.meshOf.set(id, node.mesh);
    }
    this.loaded = new Map();
  }

  has(id) {
    return this.meshOf.has(id);
  }

  // The three.js mesh (a sphere with the material as exported) of a report
  // material, or null when the scene has none for it.
  mesh(id) {
    let promise = this.loaded.get(id);
    if (!promise) {
      const index = this.meshOf.get(id);
      promise = index === undefined
        ? Promise.resolve(null)
        : this.parser.getDependency('mesh', index).then((object) => {
          let mesh = null;
          object.traverse((child) => { if (!mesh && child.isMesh) mesh = child; });
          return mesh;
        });
      this.loaded.set(id, promise);
    }
    return promise;
  }
}
