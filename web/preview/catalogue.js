// The page's data as the grid and the panel read it: one tile per distinct
// material (its elements listed in the panel) and one per element that gave
// no material, with what the search and the filters look at.

// A result text such as "0x80004005" is a failure when its top bit is set.
export function isFailure(result) {
  return typeof result === 'string' && /^0x[0-9a-fA-F]{8}$/.test(result) && parseInt(result.slice(2, 3), 16) >= 8;
}

export function reasonText(reason) {
  let text = reason.message ?? '';
  if (reason.cause) text += ` (${reason.cause})`;
  if (reason.rule) text += ` [${reason.rule}]`;
  return text;
}

// Errors before notes, as the import lists them.
export function sortedReasons(reasons) {
  return [...(reasons ?? [])].sort((a, b) => (a.severity === 'error' ? 0 : 1) - (b.severity === 'error' ? 0 : 1));
}

// The last steps of a position, which tell an element's siblings apart.
export function shortPath(path) {
  const parts = String(path ?? '').split('/').filter(Boolean);
  return parts.length ? parts.slice(-2).join('/') : '(no path)';
}

// The domain's name when the report gives one, else the material's key.
export function materialName(material) {
  if (typeof material.name === 'string' && material.name) return material.name;
  if (material.key !== null && material.key !== undefined) return `#${material.key}`;
  return String(material.id ?? '?');
}

export class Catalogue {
  constructor(scene) {
    this.archive = scene.archive ?? '';
    this.summary = scene.summary ?? {};
    this.damaged = scene.damaged_entries ?? [];
    this.dropped = scene.dropped ?? [];
    this.warnings = scene.warnings ?? [];
    this.images = scene.images ?? [];
    this.materials = scene.materials ?? [];
    const elements = scene.elements ?? {};
    this.entries = elements.entries ?? [];
    this.entryOf = elements.entry ?? [];
    this.paths = elements.path ?? [];
    this.materialOf = elements.material ?? [];
    this.results = elements.results ?? {};
    this.reasons = elements.reasons ?? {};
    const count = this.paths.length;
    this.elementCount = count;

    // The elements of each material number m (0: none) in the report's
    // order are list[starts[m] .. starts[m + 1]]: 160,000 elements make two
    // typed arrays, not 16,000 arrays.
    const materials = this.materials.length;
    const numberOf = (i) => {
      const m = this.materialOf[i] | 0;
      return m >= 0 && m <= materials ? m : 0;
    };
    const starts = new Uint32Array(materials + 2);
    for (let i = 0; i < count; ++i) starts[numberOf(i) + 1]++;
    for (let m = 1; m <= materials + 1; ++m) starts[m] += starts[m - 1];
    const fill = starts.slice(0, materials + 1);
    const list = new Uint32Array(count);
    for (let i = 0; i < count; ++i) list[fill[numberOf(i)]++] = i;
    this.starts = starts;
    this.list = list;

    this.tiles = this.materials.map((material, index) => ({
      material: index,
      name: materialName(material),
      kind: String(material.kind ?? '?'),
      uses: starts[index + 2] - starts[index + 1],
      notes: false,
      failing: false,
    }));
    // An element without a material is a failure to a person, whatever its
    // result says.
    const elementTile = new Map();
    for (let k = starts[0]; k < starts[1]; ++k) {
      const element = list[k];
      elementTile.set(element, this.tiles.length);
      this.tiles.push({ element, name: shortPath(this.paths[element]), kind: 'no material', uses: 1, notes: false,
                        failing: true });
    }
    this.failingElements = starts[1] - starts[0];
    for (const [key, reasons] of Object.entries(this.reasons)) {
      if (!Array.isArray(reasons) || !reasons.some((reason) => reason?.severity === 'note')) continue;
      const element = Number(key);
      const material = numberOf(element);
      const tile = material ? this.tiles[material - 1] : this.tiles[elementTile.get(element)];
      if (tile) tile.notes = true;
    }
    this.kinds = [...new Set(this.tiles.map((tile) => tile.kind))].sort();
    this.searchTexts = null;
  }

  elementsOf(tile) {
    if (tile.element !== undefined) return [tile.element];
    return this.list.subarray(this.starts[tile.material + 1], this.starts[tile.material + 2]);
  }

  element(index) {
    return {
      index,
      entry: this.entries[this.entryOf[index]] ?? '',
      path: this.paths[index] ?? '',
      result: this.results[index] ?? '0x00000000',
      reasons: sortedReasons(this.reasons[index]),
    };
  }

  // Lower-case text of a tile's name, key, id, kind and its elements'
  // entries and positions, made on the first search that reaches it.
  searchText(t) {
    if (!this.searchTexts) this.searchTexts = new Array(this.tiles.length);
    let text = this.searchTexts[t];
    if (text === undefined) {
      const tile = this.tiles[t];
      const parts = [tile.name, tile.kind];
      if (tile.material !== undefined) {
        const material = this.materials[tile.material];
        parts.push(`#${material.key ?? ''}`, String(material.id ?? ''));
      }
      for (const element of this.elementsOf(tile))
        parts.push(`${this.entries[this.entryOf[element]] ?? ''} ${this.paths[element]}`);
      text = parts.join('\n').toLowerCase();
      this.searchTexts[t] = text;
    }
    return text;
  }

  // The tiles that pass the search (every word of it) and the filters.
  filter({ query = '', kind = '', failing = false, notes = false } = {}) {
    const words = query.toLowerCase().split(/\s+/).filter(Boolean);
    const shown = [];
    for (let t = 0; t < this.tiles.length; ++t) {
      const tile = this.tiles[t];
      if (kind && tile.kind !== kind) continue;
      if (failing && !tile.failing) continue;
      if (notes && !tile.notes) continue;
      if (words.length) {
        const text = this.searchText(t);
        if (!words.every((word) => text.includes(word))) continue;
      }
      shown.push(t);
    }
    return shown;
  }
}
