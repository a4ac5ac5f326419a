// Small helpers the browser tests share: waiting on the page's own state and writing the
// screenshots people look at.
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const PAGE_DIR = path.resolve(here, '../../../page');
export const SCREENSHOT_DIR = path.resolve(here, '../screenshots');

export const activeStep = (page) =>
    page.evaluate(() => document.querySelector('.step-view.active')?.id);

export const waitForStep = (page, n) =>
    page.waitForFunction((id) => document.querySelector('.step-view.active')?.id === id, `step-${n}`);

export const dialogOpen = (page, id) =>
    page.evaluate((i) => document.getElementById(i).classList.contains('active'), id);

export const waitForDialog = (page, id, open = true) =>
    page.waitForFunction(([i, o]) => document.getElementById(i).classList.contains('active') === o, [id, open]);

export const text = (page, selector) => page.locator(selector).innerText();

export const shown = (page, selector) => page.locator(selector).isVisible();

// Finite animations and transitions (fades, dialog growth) have ended; endless ones run on.
export const settleAnimations = (page) =>
    page.waitForFunction(() =>
        document.getAnimations().every((a) => a.effect.getComputedTiming().iterations === Infinity
            || a.playState === 'finished'));

export async function screenshot(page, name) {
    await settleAnimations(page);
    await mkdir(SCREENSHOT_DIR, { recursive: true });
    await page.screenshot({ path: path.join(SCREENSHOT_DIR, `${name}.png`) });
}
