// Drives the upload page in headless Chromium: uploads two files, waits for
// both progress bars to reach 100 %, checks that the names are listed as
// text, creates a folder and deletes a file.
// Usage: node upload_page.cjs <page url> <user data dir> <file> <file>
// Exit codes: 0 done, 1 a check failed, 77 Chromium could not start.
'use strict';
const { chromium } = require('playwright-core');
const path = require('path');

async function main() {
  const [url, userDataDir, ...files] = process.argv.slice(2);
  let context;
  try {
    context = await chromium.launchPersistentContext(userDataDir, {
      executablePath: '/usr/bin/chromium',
      headless: true,
      timeout: 60000,
      args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
             '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    });
  } catch (e) {
    console.log('LAUNCH-FAILED: ' + e.message.split('\n')[0]);
    process.exit(77);
  }
  const page = context.pages()[0] || await context.newPage();
  page.setDefaultTimeout(20000);
  const row = (name) => page.locator('#entries tr').filter({ has: page.locator('td.name', { hasText: name }) });
  try {
    await page.goto(url);
    await page.waitForSelector('#toolbar');

    await page.setInputFiles('#file-input', files);
    const names = files.map((f) => path.basename(f));
    for (const name of names) {
      const upload = page.locator('.upload').filter({ has: page.locator('.upload-name', { hasText: name }) });
      await upload.locator('.percent').filter({ hasText: '100 %' }).waitFor();
      const value = await upload.locator('progress').evaluate((p) => p.value);
      if (value !== 100) throw new Error('progress of ' + name + ' is ' + value);
      await row(name).waitFor();
      // The name is shown as text: no element was made from it.
      const cell = row(name).locator('td.name a');
      if ((await cell.textContent()) !== name) throw new Error('listed name differs: ' + name);
      if ((await cell.locator('*').count()) !== 0) throw new Error('markup in a listed name: ' + name);
    }

    page.once('dialog', (d) => d.accept('Made in Chromium'));
    await page.click('#new-folder');
    await row('Made in Chromium').waitFor();
    // Icons are the page's own drawings, not characters that need a font.
    const folderIcons = await row('Made in Chromium').locator('td.name svg.icon-folder path').count();
    if (folderIcons !== 1) throw new Error('the folder has ' + folderIcons + ' drawn icons');
    const before = await row('Made in Chromium').locator('td.name a').evaluate(
      (a) => getComputedStyle(a, '::before').content);
    if (before !== 'none' && before !== 'normal') throw new Error('the folder name is preceded by ' + before);

    page.once('dialog', (d) => d.accept());
    await row(names[0]).locator('button[data-action="delete"]').click();
    await row(names[0]).waitFor({ state: 'detached' });
    console.log('DONE');
  } catch (e) {
    console.log('FAILED: ' + e.message);
    await context.close();
    process.exit(1);
  }
  await context.close();
}

main();
