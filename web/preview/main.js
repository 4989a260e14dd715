// The preview page: a material browser over scene.js. A grid of tiles, one
// per distinct material and one per element that gave none, drawn as they
// come into view by one WebGL context; search and filters above it; the
// archive's problems and the selected tile's panel beside it.
import { Catalogue, reasonText } from './catalogue.js';
import { Grid, ThumbSize } from './grid.js';
import { Panel } from './panel.js';
import { SceneMaterials } from './sceneMaterials.js';
import { Studio } from './studio.js';
import { Thumbnails } from './thumbnails.js';

const OrbitSize = 300;
// Failing elements listed beside the grid; the failing filter shows all.
const ListedFailures = 20;

const byId = (id) => document.getElementById(id);
const count = (n, one, many = `${one}s`) => `${n.toLocaleString('en')} ${n === 1 ? one : many}`;

function item(text, className) {
  const element = document.createElement('li');
  element.textContent = text;
  if (className) element.className = className;
  return element;
}

function section(title, list) {
  const heading = document.createElement('h2');
  heading.textContent = title;
  byId('problems').append(heading, list);
}

function showArchive(catalogue, showFailing, select) {
  byId('archive').textContent = catalogue.archive;
  const materials = catalogue.materials.length;
  byId('counts').textContent = [count(catalogue.elementCount, 'element'), count(materials, 'material'),
                                `${count(catalogue.failingElements, 'element')} without a material`,
                                count(catalogue.damaged.length, 'unusable entry', 'unusable entries')].join(' · ');
  if (catalogue.damaged.length) {
    const list = document.createElement('ul');
    list.id = 'damaged';
    for (const entry of catalogue.damaged) list.append(item(`${entry.entry}: ${reasonText(entry)}`, 'bad'));
    section('Unusable entries', list);
  }
  if (catalogue.failingElements) {
    const list = document.createElement('ul');
    list.id = 'failures';
    const first = catalogue.materials.length;
    const listed = Math.min(catalogue.failingElements, ListedFailures);
    for (let t = first; t < first + listed; ++t) {
      const element = catalogue.element(catalogue.tiles[t].element);
      const reasons = element.reasons.map(reasonText).join('; ');
      const entry = item(`${element.entry} ${element.path}: ${reasons || 'no reason given'} (result ${element.result})`, 'link');
      entry.addEventListener('click', () => select(t, true));
      list.append(entry);
    }
    section('Elements that gave no material', list);
    if (catalogue.failingElements > listed) {
      const all = document.createElement('button');
      all.textContent = `Show all ${catalogue.failingElements.toLocaleString('en')} in the grid`;
      all.addEventListener('click', showFailing);
      byId('problems').append(all);
    }
  }
  if (catalogue.warnings.length) {
    const list = document.createElement('ul');
    for (const warning of catalogue.warnings) list.append(item(typeof warning === 'string' ? warning : JSON.stringify(warning)));
    section('Warnings', list);
  }
  if (catalogue.dropped.length) {
    const list = document.createElement('ul');
    for (const connection of catalogue.dropped.slice(0, ListedFailures))
      list.append(item(`${connection.entry} ${connection.path}: occurrences ${connection.occurrence_ids ?? ''} not found`));
    if (catalogue.dropped.length > ListedFailures) list.append(item(`and ${catalogue.dropped.length - ListedFailures} more`));
    section('Connections left out', list);
  }
}

const ratio = Math.min(2, window.devicePixelRatio || 1);
const thumbPixels = Math.round(ThumbSize * ratio), orbitPixels = Math.round(OrbitSize * ratio);

async function main(studio) {
  const scene = window.ZEPHMAT_SCENE;
  if (!scene) throw new Error('scene.js is missing or could not be read');
  const catalogue = new Catalogue(scene);
  const meshOf = new Map();
  for (const material of catalogue.materials) if (Number.isInteger(material.mesh)) meshOf.set(material.id, material.mesh);
  const meshes = await SceneMaterials.load(scene.glb, meshOf);
  const thumbnails = new Thumbnails(studio, meshes, catalogue, thumbPixels);
  const panel = new Panel(byId('selected'), catalogue, studio, meshes, orbitPixels);
  const grid = new Grid(byId('grid'), catalogue, thumbnails, (t) => select(t));
  function select(t, reveal = false) {
    grid.select(t);
    if (reveal) grid.reveal(t);
    panel.show(t);
  }

  const search = byId('search'), kind = byId('kind'), failing = byId('failing'), notes = byId('notes');
  for (const name of catalogue.kinds) {
    const option = document.createElement('option');
    option.value = option.textContent = name;
    kind.append(option);
  }
  function apply() {
    const shown = catalogue.filter({ query: search.value, kind: kind.value, failing: failing.checked, notes: notes.checked });
    grid.show(shown);
    byId('shown').textContent = `${shown.length.toLocaleString('en')} of ${catalogue.tiles.length.toLocaleString('en')} tiles`;
  }
  let typing = 0;
  search.addEventListener('input', () => { clearTimeout(typing); typing = setTimeout(apply, 120); });
  for (const control of [kind, failing, notes]) control.addEventListener('change', apply);
  showArchive(catalogue, () => { failing.checked = true; apply(); }, select);

  // Arrow keys move the selection through the tiles shown.
  byId('grid').addEventListener('keydown', (event) => {
    const steps = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -grid.columns, ArrowDown: grid.columns };
    if (!(event.key in steps) || grid.shown.length === 0) return;
    event.preventDefault();
    const at = grid.shown.indexOf(grid.selected);
    const next = at < 0 ? 0 : Math.min(grid.shown.length - 1, Math.max(0, at + steps[event.key]));
    select(grid.shown[next], true);
  });

  // The first screen of thumbnails is drawn: the mark the benchmark reads.
  thumbnails.onSettled = () => {
    if (window.ZEPHMAT_READY || grid.undrawnInView() > 0) return;
    performance.mark('zephmat-first-grid');
    window.ZEPHMAT_READY = true;
  };
  // Where the page's parts are, for people's tools and the page's test.
  window.zephmatPage = { catalogue, grid, select, panel };
  apply();
  if (grid.undrawnInView() === 0) thumbnails.onSettled();
}

function failed(error) {
  console.error(error);
  const box = byId('selected');
  box.className = 'bad';
  box.textContent = `The scene could not be shown: ${error.message}`;
  window.ZEPHMAT_FAILED = error.message;
}

// The studio is made before scene.js is read (this script comes first), the
// rest once the page's data is there.
try {
  const studio = new Studio(thumbPixels, 5, orbitPixels);
  const start = () => main(studio).catch(failed);
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
} catch (error) {
  document.addEventListener('DOMContentLoaded', () => failed(error));
}
