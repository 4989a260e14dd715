// A material's settings as `zephmat show` prints them, as rows of a table:
// the same labels, names for the numbered settings, colours with their hex
// and a swatch.

const FormatNames = { 0: 'none', 1: 'grey', 2: 'RGB', 3: 'RGBA', 4: 'grey+alpha' };
const WrappingNames = { 0: 'clamp', 1: 'repeat' };
const MappingFunctionNames = { 0: 'texture projection', 3: 'reflection mapping' };
const TextureFunctionNames = { 0: 'modulate', 1: 'decal', 2: 'blend', 3: 'replace' };
const MappingTypeNames = { 0: 'planar', 1: 'cylindrical', 2: 'spherical', 3: 'cubical' };

const name = (names, value) => names[value] ?? '?';

// As printf's %g writes it.
export function number(value) {
  if (typeof value !== 'number') return value === null || value === undefined ? 'not a number' : JSON.stringify(value);
  if (!Number.isFinite(value)) return String(value);
  return String(Number(value.toPrecision(6)));
}

const numbers = (values) => (Array.isArray(values) ? values.map(number).join(' ') : number(values));

// 0..1 to a byte, as a colour picker shows it.
const byte = (value) => (Number.isFinite(value) ? Math.round(Math.min(1, Math.max(0, value)) * 255) : 0);

export function hex(rgb) {
  return `#${rgb.map((value) => byte(value).toString(16).padStart(2, '0')).join('')}`;
}

// A row: its label and its value, made of text and, for colours, a swatch
// ({ swatch: [r, g, b] }) or an image ({ image: true }, filled in by the
// caller).
function colour(rgb) {
  if (!Array.isArray(rgb)) return [numbers(rgb)];
  return [{ swatch: rgb.slice(0, 3) }, `${numbers(rgb)}  ${hex(rgb)}`];
}

export function describe(material) {
  const rows = [];
  const row = (label, ...value) => rows.push({ label, value });
  if (material.colors && typeof material.colors === 'object')
    for (const [key, rgb] of Object.entries(material.colors)) row(`${key} colour`, ...colour(rgb));
  if (material.coefficients && typeof material.coefficients === 'object')
    for (const [key, value] of Object.entries(material.coefficients)) {
      // The builder's shininess is derived from the archive's specular
      // exponent, not the exponent itself.
      row(key === 'specular_exponent' ? 'derived shininess' : key.replaceAll('_', ' '), number(value));
    }
  if ('mapping_function' in material) row('mapping function', name(MappingFunctionNames, material.mapping_function));
  if ('texture_function' in material) row('texture function', name(TextureFunctionNames, material.texture_function));
  const image = material.texture_image;
  if (image && typeof image === 'object') {
    let text = image.path || '(built in)';
    text += `  ${image.width ?? 0}x${image.height ?? 0} ${name(FormatNames, image.format ?? 0)}`;
    if (image.alpha !== undefined) text += `, alpha ${numbers(image.alpha)}`;
    // Under reflection mapping the image is the environment the material
    // reflects, not a texture laid on it.
    row(material.mapping_function === 3 ? 'reflection map' : 'texture image', { image: true }, text);
  }
  const wrapping = material.wrapping;
  if (wrapping && typeof wrapping === 'object') {
    const parts = [];
    if ('u' in wrapping) parts.push(`u ${name(WrappingNames, wrapping.u)}`);
    if ('v' in wrapping) parts.push(`v ${name(WrappingNames, wrapping.v)}`);
    row('wrapping', parts.join(', '));
  }
  const mapping = material.mapping_operator;
  if (mapping && typeof mapping === 'object') {
    let text = name(MappingTypeNames, mapping.type);
    if ('translation' in mapping) text += `, translation ${numbers(mapping.translation)}`;
    if ('rotation' in mapping) text += `, rotation ${number(mapping.rotation)}`;
    if ('scale' in mapping) text += `, scale ${numbers(mapping.scale)}`;
    if ('flip' in mapping) text += `, flip ${numbers(mapping.flip)}`;
    row('mapping operator', text);
    if ('matrix' in mapping) row('placement', numbers(mapping.matrix));
  }
  const shader = material.shader;
  if (shader && typeof shader === 'object') {
    row('shader file', `${shader.file ?? '-'}${shader.generated === false ? '  (not generated)' : ''}`);
    if (shader.parameters && typeof shader.parameters === 'object')
      for (const [key, parameter] of Object.entries(shader.parameters)) {
        const kind = parameter?.kind ?? '?';
        if (!parameter || !('value' in parameter)) row(`  ${key}`, `${kind} (shader default)`);
        else if (kind === 'color' && Array.isArray(parameter.value)) row(`  ${key}`, `${kind} `, ...colour(parameter.value));
        else if (typeof parameter.value === 'string') row(`  ${key}`, `${kind} ${parameter.value}`);
        else row(`  ${key}`, `${kind} ${numbers(parameter.value)}`);
      }
  }
  return rows;
}

// JSON with short arrays of numbers kept on one line.
export function rawJson(value) {
  return JSON.stringify(value, null, 2).replace(/\[\s+([-\d.eE+,\s]*?)\s+\]/g, (_, inner) => `[${inner.split(/,\s*/).join(', ')}]`);
}
