// The panel of the selected tile: its sphere to orbit and zoom, what its
// material holds as `zephmat show` lays it out, the raw JSON one click
// away, and the elements that use it with their reasons.
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';
import { describe, rawJson } from './describe.js';
import { reasonText } from './catalogue.js';
import { Studio } from './studio.js';

// Elements listed before a "show all" button.
const ListedElements = 200;

function make(tag, className, text) {
  const element = document.createElement(tag);
  if (className) element.className = className;
  if (text !== undefined) element.textContent = text;
  return element;
}

export class Panel {
  constructor(box, catalogue, studio, meshes, pixels) {
    this.box = box;
    this.catalogue = catalogue;
    this.studio = studio;
    this.meshes = meshes;
    this.mesh = null;
    this.shown = -1;
    this.orbit = make('canvas', 'orbit');
    this.orbit.width = this.orbit.height = pixels;
    this.camera = Studio.camera();
    this.controls = new OrbitControls(this.camera, this.orbit);
    this.controls.enablePan = false;
    this.controls.minDistance = 1.4;
    this.controls.maxDistance = 12;
    this.controls.addEventListener('change', () => this.draw());
  }

  draw() {
    if (this.mesh) this.studio.draw(this.mesh, this.orbit.getContext('2d'), this.camera);
  }

  show(t) {
    this.shown = t;
    const tile = this.catalogue.tiles[t];
    this.box.className = 'detail';
    this.box.replaceChildren();
    if (tile.material === undefined) this.showFailure(tile);
    else this.showMaterial(tile);
  }

  showMaterial(tile) {
    const material = this.catalogue.materials[tile.material];
    const key = material.key === null || material.key === undefined ? '-' : material.key;
    this.box.append(make('h2', 'title', tile.name),
                    make('div', 'subtitle', `${tile.kind} material, key ${key} (${material.id})`));
    this.mesh = null;
    this.orbit.getContext('2d').clearRect(0, 0, this.orbit.width, this.orbit.height);
    this.camera.position.set(0, 0, this.camera.position.length());
    this.controls.target.set(0, 0, 0);
    this.controls.update();
    const orbit = make('div', 'orbit-box');
    orbit.append(this.orbit, make('div', 'hint', 'Drag to orbit, wheel to zoom.'));
    this.box.append(orbit);
    const t = this.shown;
    this.meshes.mesh(material.id).then((mesh) => {
      if (this.shown !== t) return;
      this.mesh = mesh;
      if (mesh) this.draw();
      else orbit.lastChild.textContent = 'The scene has no sphere for this material.';
      this.fillTexture(material, mesh);
    });

    const table = make('table', 'props');
    for (const { label, value } of describe(material)) {
      const row = table.insertRow();
      row.append(make('th', '', label));
      const cell = row.insertCell();
      for (const part of value) {
        if (typeof part === 'string') cell.append(part);
        else if (part.swatch) {
          const swatch = make('span', 'swatch');
          swatch.style.background = `rgb(${part.swatch.map((v) => Math.round(Math.min(1, Math.max(0, Number(v) || 0)) * 255)).join(',')})`;
          cell.append(swatch);
        } else if (part.image) cell.append(make('span', 'texture'));
      }
    }
    this.box.append(table);
    this.appendRaw(material);
    this.appendElements(this.catalogue.elementsOf(tile), `Used by ${tile.uses} element${tile.uses === 1 ? '' : 's'}`);
  }

  // The texture's picture: from the scene when the material projects it,
  // else the copy the page carries for reflection images.
  fillTexture(material, mesh) {
    const slot = this.box.querySelector('.texture');
    if (!slot) return;
    const index = material.texture_image?.image;
    if (Number.isInteger(index) && this.catalogue.images[index]) {
      const image = make('img');
      image.src = this.catalogue.images[index];
      image.alt = 'texture';
      slot.append(image);
      return;
    }
    const source = mesh?.material?.map?.image;
    if (!source || !source.width) return;
    const canvas = make('canvas');
    const scale = 64 / Math.max(source.width, source.height);
    canvas.width = Math.max(1, Math.round(source.width * scale));
    canvas.height = Math.max(1, Math.round(source.height * scale));
    canvas.getContext('2d').drawImage(source, 0, 0, canvas.width, canvas.height);
    slot.append(canvas);
  }

  showFailure(tile) {
    const element = this.catalogue.element(tile.element);
    this.mesh = null;
    this.box.append(make('h2', 'title', tile.name), make('div', 'subtitle bad', `gave no material: result ${element.result}`));
    this.appendRaw({ entry: element.entry, path: element.path, result: element.result, reasons: element.reasons });
    this.appendElements([tile.element], 'Element');
  }

  appendRaw(value) {
    const raw = make('details', 'raw');
    raw.append(make('summary', '', 'Raw JSON'), make('pre', '', rawJson(value)));
    this.box.append(raw);
  }

  appendElements(elements, heading) {
    this.box.append(make('h3', '', heading));
    const list = make('ol', 'elements');
    const add = (from, to) => {
      for (let k = from; k < to; ++k) {
        const element = this.catalogue.element(elements[k]);
        const item = make('li');
        item.append(make('span', 'entry', element.entry), ' ', make('span', 'path', element.path));
        if (element.result !== '0x00000000') item.append(' ', make('span', 'bad', element.result));
        if (element.reasons.length) {
          const reasons = make('ul', 'reasons');
          for (const reason of element.reasons) reasons.append(make('li', reason.severity === 'error' ? 'bad' : 'note', reasonText(reason)));
          item.append(reasons);
        }
        list.append(item);
      }
    };
    add(0, Math.min(elements.length, ListedElements));
    this.box.append(list);
    if (elements.length > ListedElements) {
      const more = make('button', 'more', `Show all ${elements.length}`);
      more.addEventListener('click', () => {
        add(ListedElements, elements.length);
        more.remove();
      });
      this.box.append(more);
    }
  }
}
