// What the preview page reads from zephmat's report: the failing elements
// with their reasons, and a material's settings.

// A result text such as "0x80004005" is a failure when its top bit is set.
export function isFailure(result) {
  return typeof result === 'string' && /^0x[0-9a-fA-F]{8}$/.test(result) && parseInt(result.slice(2, 3), 16) >= 8;
}

// Elements whose import failed, with the reason the report gives, or the
// result code when it gives none.
export function failingElements(report) {
  return (report.elements ?? [])
    .filter((element) => isFailure(element.result))
    .map((element) => ({
      entry: element.entry,
      path: element.path,
      reason: element.reason ?? element.failure?.reason ?? element.message ?? `result ${element.result}`,
    }));
}

// The report's description of a material, without the extraction paths,
// which no longer exist once the page is written.
export function materialSummary(report, id) {
  const material = structuredClone((report.materials ?? {})[id] ?? {});
  if (material.texture_image?.path) material.texture_image.path = material.texture_image.path.split('/').pop();
  if (material.shader?.file) material.shader.file = material.shader.file.split('/').pop();
  return material;
}
