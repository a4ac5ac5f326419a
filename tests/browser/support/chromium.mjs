// Debian's Chromium under Playwright, offline: a fresh profile per launch, no background
// traffic, and every host name but loopback unresolvable, so the page's outside style sheets,
// fonts and logo fail the way they do on a machine without a network.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

export const CHROMIUM_PATH = process.env.ZY_CHROMIUM ?? '/usr/bin/chromium';

const OFFLINE_FLAGS = [
    '--no-sandbox',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1, EXCLUDE localhost',
];

// autoplay: 'free' lets the intro start without a gesture; 'gesture' makes it wait for one.
export async function launchBrowser({ autoplay = 'free' } = {}) {
    const profile = await mkdtemp(path.join(tmpdir(), 'zy-chromium-'));
    const policy = autoplay === 'free' ? 'no-user-gesture-required' : 'document-user-activation-required';
    const context = await chromium.launchPersistentContext(profile, {
        executablePath: CHROMIUM_PATH,
        headless: true,
        args: [...OFFLINE_FLAGS, `--autoplay-policy=${policy}`],
        viewport: { width: 900, height: 800 },
    });
    return {
        context,
        async close() {
            await context.close();
            await rm(profile, { recursive: true, force: true });
        },
    };
}
