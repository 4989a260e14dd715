// The preview page's time to its first screen of thumbnails in headless
// Chromium (software WebGL): the page's "zephmat-first-grid" mark, counted
// from the start of navigation, best of RUNS fresh browsers.
//   node bench/first_grid.mjs DIR [RUNS] [SCREENSHOT.png]
// Prints: DIR, the best and the median time in seconds, the tiles.
import path from 'node:path';
import { launchChromium, localPage } from '../web/chromium.mjs';

const [dir, runsText = '3', screenshot] = process.argv.slice(2);
if (!dir) {
  console.error('usage: node bench/first_grid.mjs DIR [RUNS] [SCREENSHOT.png]');
  process.exit(2);
}
const runs = Math.max(1, Number(runsText) || 3);
const times = [];
let tiles = 0;
for (let run = 0; run < runs; ++run) {
  const browser = await launchChromium();
  try {
    const { page, errors } = await localPage(browser);
    await page.goto('file://' + path.resolve(dir, 'index.html'));
    await page.waitForFunction('window.ZEPHMAT_READY === true || window.ZEPHMAT_FAILED !== undefined', { timeout: 120000 });
    const result = await page.evaluate(() => ({
      mark: performance.getEntriesByName('zephmat-first-grid')[0]?.startTime ?? null,
      tiles: window.zephmatPage?.catalogue.tiles.length ?? 0,
      failed: window.ZEPHMAT_FAILED ?? null,
    }));
    if (result.failed || result.mark === null || errors.length) {
      console.error(`the page failed: ${result.failed ?? errors.join('; ')}`);
      process.exit(1);
    }
    times.push(result.mark / 1000);
    tiles = result.tiles;
    if (screenshot && run === runs - 1) await page.screenshot({ path: screenshot });
  } finally {
    await browser.close();
  }
}
times.sort((a, b) => a - b);
console.log(`${dir} first grid ${times[0].toFixed(2)} s best, ${times[Math.floor(times.length / 2)].toFixed(2)} s median ` +
            `of ${runs}, ${tiles} tiles`);
