// What the preview page reads from zephmat's report: the failing elements
// with their reasons, and a material's settings.

// A result text such as "0x80004005" is a failure when its top bit is set.
export function isFailure(result) {
  return typeof result === 'string' && /^0x[0-9a-fA-F]{8}$/.test(result) && parseInt(result.slice(2, 3), 16) >= 8;
}

// The reasons the report gives for an element: its errors first, then its
// notes, each with the rule that kept the material out.
function reasonText(element) {
  const reasons = [...(element.reasons ?? [])].sort((a, b) => (a.severity === 'error' ? 0 : 1) - (b.severity === 'error' ? 0 : 1));
  const texts = reasons.map((reason) => (reason.rule ? `${reason.message} (${reason.rule})` : reason.message));
  return texts.length ? `${texts.join('; ')} — result ${element.result}` : `result ${element.result}`;
}

// Elements whose import failed, and entries of the archive that could not
// be read, with the reasons the report gives.
export function failingElements(report) {
  const elements = (report.elements ?? [])
    .filter((element) => isFailure(element.result))
    .map((element) => ({ entry: element.entry, path: element.path, reason: reasonText(element) }));
  const damaged = (report.damaged_entries ?? []).map((entry) => ({
    entry: entry.entry,
    path: '(entry)',
    reason: entry.rule ? `${entry.message} (${entry.rule})` : entry.message,
  }));
  return [...elements, ...damaged];
}

// The report's description of a material, without the extraction paths,
// which no longer exist once the page is written.
export function materialSummary(report, id) {
  const material = structuredClone((report.materials ?? {})[id] ?? {});
  if (material.texture_image?.path) material.texture_image.path = material.texture_image.path.split('/').pop();
  if (material.shader?.file) material.shader.file = material.shader.file.split('/').pop();
  return material;
}
