// Opens a page written by zephmat preview in headless Chromium with
// software WebGL and every network request blocked, and checks it: no page
// errors; the grid's first screen is drawn (each untextured sphere's centre
// has the hue of its material's diffuse colour, each textured one is not
// flat); no label overlaps another or a thumbnail; a search narrows the
// grid and the filters keep what they say; a click selects the tile and
// shows its material in the panel; the unusable entries and the elements
// that gave no material are listed.
//   node test-preview.mjs DIR [SCREENSHOT.png]
// Prints one line per check; exits 1 when one fails, 2 on bad use.
import path from 'node:path';
import { launchChromium, localPage } from './chromium.mjs';

const [dir, screenshot] = process.argv.slice(2);
if (!dir) {
  console.error('usage: node test-preview.mjs DIR [SCREENSHOT.png]');
  process.exit(2);
}

function hue([r, g, b]) {
  const max = Math.max(r, g, b), min = Math.min(r, g, b);
  if (max === min) return null;
  const d = max - min;
  const h = max === r ? ((g - b) / d) % 6 : max === g ? (b - r) / d + 2 : (r - g) / d + 4;
  return (h * 60 + 360) % 360;
}
function saturation([r, g, b]) {
  const max = Math.max(r, g, b), min = Math.min(r, g, b);
  return max === 0 ? 0 : (max - min) / max;
}
const hueDistance = (a, b) => Math.min(Math.abs(a - b), 360 - Math.abs(a - b));

let failed = false;
const check = (ok, text) => {
  console.log(`${ok ? 'ok' : 'FAILED'}: ${text}`);
  if (!ok) failed = true;
};

// Boxes that share more than a hair's breadth of area.
const overlap = (a, b) => Math.min(a.right, b.right) - Math.max(a.left, b.left) > 0.5 &&
                          Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 0.5;
const inside = (a, b) => a.left >= b.left - 0.5 && a.right <= b.right + 0.5 && a.top >= b.top - 0.5 && a.bottom <= b.bottom + 0.5;

// The tiles in view: their boxes, and pixels of their thumbnails around
// the centre (a 5x5 pattern 0.3 radius apart).
function tilesInView() {
  const grid = document.getElementById('grid').getBoundingClientRect();
  const box = (element) => {
    const r = element.getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
  };
  const { catalogue } = window.zephmatPage;
  return [...document.querySelectorAll('#grid .tile')].filter((cell) => {
    const r = cell.getBoundingClientRect();
    return r.top >= grid.top && r.bottom <= grid.bottom;
  }).map((cell) => {
    const t = Number(cell.dataset.tile);
    const tile = catalogue.tiles[t];
    const [thumb, name, kind] = cell.children;
    const context = thumb.getContext('2d');
    const pixel = (x, y) => Array.from(context.getImageData(Math.round(x), Math.round(y), 1, 1).data);
    // The sphere fills a little less than nine tenths of the thumbnail.
    const c = thumb.width / 2, step = thumb.width * 0.43 * 0.3;
    const samples = [];
    for (let dy = -2; dy <= 2; ++dy) for (let dx = -2; dx <= 2; ++dx) samples.push(pixel(c + dx * step, c + dy * step));
    return {
      t, name: tile.name, kind: tile.kind, material: tile.material === undefined ? null : catalogue.materials[tile.material],
      cell: box(cell), thumb: box(thumb), labels: [box(name), box(kind)], labelText: [name.textContent, kind.textContent],
      centre: pixel(c, c), samples,
    };
  });
}

const browser = await launchChromium();
try {
  const { page, errors } = await localPage(browser);
  await page.goto('file://' + path.resolve(dir, 'index.html'));
  await page.waitForFunction('window.ZEPHMAT_READY === true || window.ZEPHMAT_FAILED !== undefined', { timeout: 60000 });
  const state = await page.evaluate(() => ({
    failedWith: window.ZEPHMAT_FAILED ?? null,
    tiles: window.zephmatPage?.catalogue.tiles.length ?? 0,
    materials: window.ZEPHMAT_SCENE.materials.length,
    withoutMaterial: window.ZEPHMAT_SCENE.elements.material.filter((m) => m === 0).length,
    damaged: (window.ZEPHMAT_SCENE.damaged_entries ?? []).length,
    damagedListed: document.querySelectorAll('#damaged li').length,
    failuresListed: document.querySelectorAll('#failures li').length,
  }));
  check(state.failedWith === null, `the page shows its grid${state.failedWith ? ': ' + state.failedWith : ''}`);
  check(state.tiles === state.materials + state.withoutMaterial,
        `${state.tiles} tiles: ${state.materials} materials and ${state.withoutMaterial} elements without one`);
  check(state.damagedListed === state.damaged, `${state.damaged} unusable entries listed`);
  check(state.failuresListed === Math.min(20, state.withoutMaterial), `${state.failuresListed} elements without a material listed`);

  const tiles = await page.evaluate(tilesInView);
  check(tiles.length > 0 && tiles.length === Math.min(state.tiles, tiles.length), `${tiles.length} tiles in view`);
  // Not blank: every sphere tile has an opaque-enough centre.
  const blank = tiles.filter((tile) => tile.material && tile.centre[3] < 40);
  check(tiles.some((tile) => tile.material) && blank.length === 0,
        `the thumbnails in view are drawn${blank.length ? ': not ' + blank.map((tile) => tile.name).join(', ') : ''}`);
  for (const tile of tiles) {
    const m = tile.material;
    if (!m) continue;
    const name = `${tile.name} (${tile.kind})`;
    if (m.mapping_function === 0 && m.texture_image) {
      let spread = 0;
      for (let c = 0; c < 3; ++c) {
        const values = tile.samples.map((s) => s[c]);
        spread = Math.max(spread, Math.max(...values) - Math.min(...values));
      }
      check(spread > 40, `${name}: textured sphere is not flat (spread ${spread})`);
      continue;
    }
    // Grey has no hue to compare; a dark diffuse colour leaves the sphere
    // to its highlight and reflections.
    const diffuse = m.colors?.diffuse;
    const scale = m.coefficients?.diffuse ?? 1;
    if (!diffuse || saturation(diffuse) < 0.2 || Math.max(...diffuse) * scale < 0.25) continue;
    const expected = hue(diffuse), shown = hue(tile.centre.slice(0, 3));
    check(shown !== null && hueDistance(expected, shown) <= 20,
          `${name}: centre hue ${shown?.toFixed(0)} vs diffuse hue ${expected.toFixed(0)} (pixel ${tile.centre.slice(0, 3)})`);
  }

  // Labels: inside their own tile, clear of its thumbnail and of each
  // other; tiles clear of each other.
  const clashes = [];
  for (const [i, a] of tiles.entries()) {
    for (const label of a.labels) {
      if (!inside(label, a.cell)) clashes.push(`${a.name}: a label leaves its tile`);
      if (overlap(label, a.thumb)) clashes.push(`${a.name}: a label covers the thumbnail`);
    }
    if (overlap(a.labels[0], a.labels[1])) clashes.push(`${a.name}: name and kind overlap`);
    for (const b of tiles.slice(i + 1)) if (overlap(a.cell, b.cell)) clashes.push(`${a.name} and ${b.name} overlap`);
  }
  check(clashes.length === 0, `labels do not overlap${clashes.length ? ': ' + clashes.slice(0, 5).join('; ') : ''}`);
  check(tiles.every((tile) => tile.labelText[0] === tile.name && tile.labelText[1].startsWith(tile.kind)),
        'each tile is labelled with its name and kind');

  // A search for the second tile's name narrows the grid to tiles whose
  // text holds it, the second tile among them.
  if (tiles.length > 1) {
    const wanted = tiles[1];
    await page.type('#search', wanted.name);
    await page.waitForFunction((n) => window.zephmatPage.grid.shown.length < n, { timeout: 10000 }, state.tiles)
      .catch(() => {});
    const found = await page.evaluate((term) => {
      const { grid, catalogue } = window.zephmatPage;
      return { shown: [...grid.shown], all: grid.shown.every((t) => catalogue.searchText(t).includes(term.toLowerCase())) };
    }, wanted.name);
    check(found.shown.length > 0 && found.shown.length < state.tiles && found.shown.includes(wanted.t) && found.all,
          `a search for "${wanted.name}" shows ${found.shown.length} of ${state.tiles} tiles`);
    await page.click('#search', { clickCount: 3 });
    await page.keyboard.press('Backspace');
    await page.waitForFunction((n) => window.zephmatPage.grid.shown.length === n, { timeout: 10000 }, state.tiles);
  }

  // The filters keep what they say, and give everything back when cleared.
  const filters = await page.evaluate(() => {
    const { catalogue } = window.zephmatPage;
    const kind = catalogue.kinds[0];
    return {
      kind,
      ofKind: catalogue.filter({ kind }).every((t) => catalogue.tiles[t].kind === kind),
      failing: catalogue.filter({ failing: true }).length,
      notes: catalogue.filter({ notes: true }).every((t) => {
        const tile = catalogue.tiles[t];
        return [...catalogue.elementsOf(tile)].some((e) => catalogue.element(e).reasons.some((r) => r.severity === 'note'));
      }),
    };
  });
  check(filters.ofKind, `the kind filter "${filters.kind}" keeps that kind only`);
  check(filters.failing === state.withoutMaterial, `the failing filter keeps the ${filters.failing} elements without a material`);
  check(filters.notes, 'the notes filter keeps tiles with notes only');

  // A click on the first sphere tile selects it and shows its material.
  const first = tiles.find((tile) => tile.material);
  if (first) {
    await page.mouse.click((first.thumb.left + first.thumb.right) / 2, (first.thumb.top + first.thumb.bottom) / 2);
    await page.waitForFunction(() => {
      const canvas = document.querySelector('#selected canvas.orbit');
      return canvas && canvas.getContext('2d').getImageData(canvas.width / 2, canvas.height / 2, 1, 1).data[3] > 0;
    }, { timeout: 10000 }).catch(() => {});
    const shown = await page.evaluate((t) => {
      const box = document.getElementById('selected');
      const cell = document.querySelector(`#grid .tile[data-tile="${t}"]`);
      const orbit = box.querySelector('canvas.orbit');
      return {
        title: box.querySelector('.title')?.textContent,
        rows: [...box.querySelectorAll('.props th')].map((th) => th.textContent),
        raw: box.querySelector('.raw pre')?.textContent ?? '',
        selected: cell?.classList.contains('selected') ?? false,
        border: cell ? getComputedStyle(cell).borderTopColor : '',
        others: [...document.querySelectorAll('#grid .tile.selected')].length,
        orbitAlpha: orbit ? orbit.getContext('2d').getImageData(orbit.width / 2, orbit.height / 2, 1, 1).data[3] : 0,
      };
    }, first.t);
    let raw = null;
    try { raw = JSON.parse(shown.raw); } catch { /* checked below */ }
    check(shown.title === first.name && raw?.id === first.material.id && raw?.kind === first.material.kind,
          `a click on ${first.name} shows its material (${raw?.id}, ${raw?.kind})`);
    check(shown.rows.length > 0, `the panel lays out ${shown.rows.length} settings: ${shown.rows.join(', ')}`);
    check(shown.selected && shown.others === 1 && shown.border !== 'rgba(0, 0, 0, 0)',
          `the selected tile is highlighted (border ${shown.border})`);
    check(shown.orbitAlpha > 0, 'the panel draws the selected sphere');
  }
  check(errors.length === 0, `no page errors${errors.length ? ': ' + errors.join('; ') : ''}`);
  if (screenshot) await page.screenshot({ path: screenshot });
} finally {
  await browser.close();
}
process.exit(failed ? 1 : 0);
