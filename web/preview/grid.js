// The grid of tiles: fixed-size cells, each a thumbnail with its name and
// kind under it, clipped to the cell so that no label reaches a neighbour.
// Only the rows in view (and one either side) exist as elements; the
// scrolled-away ones are reused, so 16,000 tiles cost what 50 do.
export const TileWidth = 144;
export const TileHeight = 178;
export const ThumbSize = 120;

export class Grid {
  constructor(container, catalogue, thumbnails, onSelect) {
    this.container = container;
    this.catalogue = catalogue;
    this.thumbnails = thumbnails;
    this.onSelect = onSelect;
    this.space = document.createElement('div');
    this.space.className = 'space';
    container.append(this.space);
    this.shown = [];
    this.columns = 1;
    this.cells = new Map();  // position in shown -> cell element
    this.spare = [];
    this.selected = -1;
    container.addEventListener('scroll', () => this.update(), { passive: true });
    new ResizeObserver(() => this.layout()).observe(container);
    container.addEventListener('click', (event) => {
      const cell = event.target.closest('.tile');
      if (cell) this.onSelect(Number(cell.dataset.tile));
    });
  }

  show(tiles) {
    this.shown = tiles;
    for (const [, cell] of this.cells) this.release(cell);
    this.cells.clear();
    this.container.scrollTop = 0;
    this.layout();
  }

  layout() {
    const width = this.container.clientWidth;
    this.columns = Math.max(1, Math.floor(width / TileWidth));
    const rows = Math.ceil(this.shown.length / this.columns);
    this.space.style.height = `${rows * TileHeight}px`;
    // Columns spread over the width, so that the margin stays even.
    this.pitch = width / this.columns;
    for (const [, cell] of this.cells) this.release(cell);
    this.cells.clear();
    this.update();
  }

  // The positions in view, and one row either side for smooth scrolling.
  range(margin = 1) {
    const top = this.container.scrollTop, height = this.container.clientHeight;
    const first = Math.max(0, Math.floor(top / TileHeight) - margin);
    const last = Math.min(Math.ceil(this.shown.length / this.columns) - 1, Math.floor((top + height) / TileHeight) + margin);
    return [first * this.columns, Math.min(this.shown.length, (last + 1) * this.columns)];
  }

  update() {
    const [from, to] = this.range();
    for (const [position, cell] of this.cells)
      if (position < from || position >= to) {
        this.release(cell);
        this.cells.delete(position);
      }
    for (let position = from; position < to; ++position)
      if (!this.cells.has(position)) this.cells.set(position, this.place(position));
  }

  release(cell) {
    this.thumbnails.drop(cell.firstChild);
    cell.remove();
    this.spare.push(cell);
  }

  place(position) {
    const t = this.shown[position];
    const tile = this.catalogue.tiles[t];
    const cell = this.spare.pop() ?? this.make();
    const [thumb, name, line] = cell.children;
    const [kind, uses] = line.children;
    cell.dataset.tile = t;
    cell.className = `tile${tile.failing ? ' failing' : ''}${t === this.selected ? ' selected' : ''}`;
    cell.style.transform = `translate(${Math.round((position % this.columns) * this.pitch + (this.pitch - TileWidth) / 2)}px, ` +
                           `${Math.floor(position / this.columns) * TileHeight}px)`;
    name.textContent = tile.name;
    kind.textContent = tile.kind;
    uses.textContent = tile.material === undefined ? '' : `×${tile.uses}`;
    if (tile.element !== undefined) {
      const element = this.catalogue.element(tile.element);
      cell.title = `${element.entry} ${element.path}`;
    } else {
      const material = this.catalogue.materials[tile.material];
      cell.title = `${tile.name} (${material.id}), ${tile.kind}, used by ${tile.uses} element${tile.uses === 1 ? '' : 's'}`;
    }
    thumb.getContext('2d').clearRect(0, 0, thumb.width, thumb.height);
    this.space.append(cell);
    this.thumbnails.want(t, thumb);
    return cell;
  }

  make() {
    const cell = document.createElement('div');
    const thumb = document.createElement('canvas');
    thumb.className = 'thumb';
    thumb.width = thumb.height = Math.round(ThumbSize * Math.min(2, window.devicePixelRatio || 1));
    const name = document.createElement('div');
    name.className = 'name';
    const line = document.createElement('div');
    line.className = 'kind';
    const kind = document.createElement('span');
    const uses = document.createElement('span');
    uses.className = 'uses';
    line.append(kind, uses);
    cell.append(thumb, name, line);
    return cell;
  }

  select(t) {
    this.selected = t;
    for (const [, cell] of this.cells) cell.classList.toggle('selected', Number(cell.dataset.tile) === t);
  }

  // Brings tile t into view when it is shown.
  reveal(t) {
    const position = this.shown.indexOf(t);
    if (position < 0) return;
    const top = Math.floor(position / this.columns) * TileHeight;
    if (top < this.container.scrollTop || top + TileHeight > this.container.scrollTop + this.container.clientHeight)
      this.container.scrollTop = top - (this.container.clientHeight - TileHeight) / 2;
  }

  // The tiles in view whose thumbnails are not drawn yet.
  undrawnInView() {
    const [from, to] = this.range(0);
    let undrawn = 0;
    for (let position = from; position < to; ++position) {
      const cell = this.cells.get(position);
      if (!cell || this.thumbnails.wanted.has(cell.firstChild)) ++undrawn;
    }
    return undrawn;
  }
}
