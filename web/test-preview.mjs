// Opens a page written by zephmat preview in headless Chromium with
// software WebGL and checks it: no page errors, each untextured sphere's
// centre has the hue of its material's diffuse colour, each textured sphere
// is not flat, the failing elements are listed.
//   node test-preview.mjs DIR [SCREENSHOT.png]
// Prints one line per check; exits 1 when one fails, 2 on bad use.
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const [dir, screenshot] = process.argv.slice(2);
if (!dir) {
  console.error('usage: node test-preview.mjs DIR [SCREENSHOT.png]');
  process.exit(2);
}
const chromium = process.env.CHROMIUM ?? '/usr/bin/chromium';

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

const browser = await puppeteer.launch({
  executablePath: chromium,
  headless: true,
  // Software WebGL: no GPU here, nor on CI.
  args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist',
         '--disable-gpu-sandbox', '--no-first-run', '--no-default-browser-check'],
});
let failed = false;
const check = (ok, text) => {
  console.log(`${ok ? 'ok' : 'FAILED'}: ${text}`);
  if (!ok) failed = true;
};
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 720 });
  const errors = [];
  page.on('pageerror', (error) => errors.push(`page error: ${error.message}`));
  page.on('console', (message) => { if (message.type() === 'error') errors.push(`console: ${message.text()}`); });
  page.on('requestfailed', (request) => errors.push(`request failed: ${request.url()}`));
  await page.goto('file://' + path.resolve(dir, 'index.html'));
  await page.waitForFunction('window.ZEPHMAT_READY === true || document.getElementById("selected").textContent.startsWith("The scene")', { timeout: 60000 });
  const result = await page.evaluate(() => {
    const report = window.ZEPHMAT_SCENE.report;
    return {
      spheres: (window.ZEPHMAT_SPHERES ?? []).map((sphere) => {
        const material = report.materials[sphere.material];
        const samples = [];
        for (let dy = -2; dy <= 2; ++dy)
          for (let dx = -2; dx <= 2; ++dx)
            samples.push(window.zephmatPixel(sphere.x + dx * sphere.radius * 0.25, sphere.y + dy * sphere.radius * 0.25));
        return { ...sphere, material, centre: window.zephmatPixel(sphere.x, sphere.y), samples };
      }),
      failuresListed: document.querySelectorAll('#failures li').length,
      failing: report.elements.filter((e) => /^0x[89a-fA-F]/.test(e.result)).length + (report.damaged_entries ?? []).length,
    };
  });
  check(errors.length === 0, `no page errors${errors.length ? ': ' + errors.join('; ') : ''}`);
  check(result.spheres.length > 0, `${result.spheres.length} spheres on the page`);
  check(result.failuresListed === result.failing, `${result.failing} failing elements listed`);
  for (const sphere of result.spheres) {
    const name = `${sphere.path} #${sphere.key} (${sphere.kind})`;
    const m = sphere.material;
    const textured = m.mapping_function === 0 && m.texture_image;
    if (textured) {
      let spread = 0;
      for (let c = 0; c < 3; ++c) {
        const values = sphere.samples.map((s) => s[c]);
        spread = Math.max(spread, Math.max(...values) - Math.min(...values));
      }
      check(spread > 40, `${name}: textured sphere is not flat (spread ${spread})`);
      continue;
    }
    const diffuse = m.colors?.diffuse;
    if (!diffuse || saturation(diffuse) < 0.2) continue;  // grey has no hue to compare
    const expected = hue(diffuse), shown = hue(sphere.centre.slice(0, 3));
    check(shown !== null && hueDistance(expected, shown) <= 20,
          `${name}: centre hue ${shown?.toFixed(0)} vs diffuse hue ${expected.toFixed(0)} (pixel ${sphere.centre.slice(0, 3)})`);
  }
  // A click on the first sphere shows what its material holds.
  if (result.spheres.length > 0) {
    const first = result.spheres[0];
    const bounds = await page.evaluate(() => {
      const r = document.querySelector('#view canvas').getBoundingClientRect();
      return { left: r.left, top: r.top };
    });
    await page.mouse.click(bounds.left + first.x, bounds.top + first.y);
    const shown = await page.evaluate(() => document.querySelector('#selected pre')?.textContent ?? '');
    let kind = null;
    try { kind = JSON.parse(shown).kind; } catch { /* checked below */ }
    check(kind === first.material.kind, `a click on ${first.path} shows its material (kind ${kind})`);
  }
  if (screenshot) await page.screenshot({ path: screenshot });
} finally {
  await browser.close();
}
process.exit(failed ? 1 : 0);
