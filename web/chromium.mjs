// Headless Chromium for the page's test and benchmark: Debian's chromium
// (or $CHROMIUM) with software WebGL, a fresh profile removed afterwards,
// nothing of its own on the network, and pages that may load local files
// only: every other request is blocked and recorded.
import { mkdtemp, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

export async function launchChromium() {
  const profile = await mkdtemp(path.join(os.tmpdir(), 'zephmat-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--no-default-browser-check',
                '--disable-background-networking', '--disable-component-update', '--disable-sync',
                // Software WebGL: no GPU here, nor on CI.
                '--use-angle=swiftshader', '--enable-unsafe-swiftshader'];
  // Chromium's sandbox refuses to start as root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  let browser;
  try {
    browser = await puppeteer.launch({
      executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
      headless: true,
      userDataDir: profile,
      args,
    });
  } catch (error) {
    await rm(profile, { recursive: true, force: true });
    throw error;
  }
  const close = browser.close.bind(browser);
  browser.close = async () => {
    try { await close(); } finally { await rm(profile, { recursive: true, force: true }); }
  };
  return browser;
}

// A page that records its errors and every request for something not on
// this disk, which it blocks.
export async function localPage(browser, width = 1280, height = 720) {
  const page = await browser.newPage();
  await page.setViewport({ width, height });
  const errors = [], blocked = new Set();
  page.on('pageerror', (error) => errors.push(`page error: ${error.message}`));
  page.on('console', (message) => { if (message.type() === 'error') errors.push(`console: ${message.text()}`); });
  page.on('requestfailed', (request) => { if (!blocked.has(request.url())) errors.push(`request failed: ${request.url()}`); });
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    if (/^(file|data|blob):/.test(request.url())) return request.continue();
    blocked.add(request.url());
    errors.push(`network request blocked: ${request.url()}`);
    return request.abort('blockedbyclient');
  });
  return { page, errors };
}
