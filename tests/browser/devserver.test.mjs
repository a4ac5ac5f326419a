// The whole wizard in Chromium against the development server and the real back end: nginx
// serving a real archive made by GNU tar and zstd, real folders, the process's own exit.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { randomBytes } from 'node:crypto';
import { tmpdir } from 'node:os';
import path from 'node:path';

import { launchBrowser } from './support/chromium.mjs';
import { serveHeld } from './support/held-server.mjs';
import {
    makeArchive, missingTools, serveWithNginx, startDevServer, startFaultServer, untilFileExists,
} from './support/processes.mjs';
import { screenshot, shown, waitForDialog, waitForStep } from './support/page-checks.mjs';

const missing = missingTools();
const skip = missing.length ? `not built yet: ${missing.join(', ')}` : false;

const FOLDER_NAME = 'Zy Valtoria - Revadaru 3.7 Cliente Full';
const LAUNCHER = '#!/bin/sh\necho lanzado > "$(dirname "$0")/lanzado.txt"\n';
// Every 50th entry is reported to the page: these three land on 50, 100 and 150.
const NAME_40 = `mapa_region_norte_cumbres_${'x'.repeat(10)}.pak`;
const NAME_41 = `mapa_region_norte_cumbres_${'y'.repeat(11)}.pak`;
const NAME_MARKUP = '<img src=x onerror=alert(1)>.txt';

function clientEntries() {
    const entries = ['Launcher.exe', 'texturas.pak'];
    for (let i = entries.length + 1; i <= 150; i++) {
        if (i === 50) entries.push(NAME_40);
        else if (i === 100) entries.push(NAME_41);
        else if (i === 150) entries.push(NAME_MARKUP);
        else entries.push(`datos_${String(i).padStart(3, '0')}.dat`);
    }
    return entries;
}

// What the page did while installing, seen from inside it: every (bar width, percent) pair
// and every current-file text, recorded as the page changes them.
function recordInstallationView() {
    window.__seen = { progress: [], fileNames: [] };
    document.addEventListener('DOMContentLoaded', () => {
        const bar = document.getElementById('install-bar');
        const percent = document.getElementById('install-percent');
        const file = document.getElementById('install-file-name');
        new MutationObserver(() => window.__seen.progress.push([bar.style.width, percent.textContent]))
            .observe(bar, { attributes: true });
        new MutationObserver(() => window.__seen.fileNames.push(file.textContent))
            .observe(file, { childList: true, characterData: true, subtree: true });
    });
}

describe('the wizard against the development server', { skip }, () => {
    let work;
    let archiveFolder;
    let nginx;
    let browser;

    before(async () => {
        work = await mkdtemp(path.join(tmpdir(), 'zy-page-e2e-'));
        const entries = clientEntries();
        // Random bytes do not compress, so the download is long enough to report progress.
        archiveFolder = await makeArchive(path.join(work, 'archive'), entries, {
            contents: { 'Launcher.exe': LAUNCHER, 'texturas.pak': randomBytes(16 * 1024 * 1024) },
            executables: ['Launcher.exe'],
        });
        nginx = await serveWithNginx(archiveFolder, path.join(work, 'nginx'));
        browser = await launchBrowser();
    });
    // Installer processes still running when their test failed are ended here.
    const installers = [];
    after(async () => {
        await Promise.all(installers.map((i) => i.close()));
        await browser?.close();
        await nginx?.close();
        if (work) await rm(work, { recursive: true, force: true });
    });

    // One installer process and its page. `invokes` lists the commands the page sent, in order.
    // The back end's durations are shrunk a hundredfold unless a test needs the real ones.
    async function openInstaller(name, { downloadUrl, hardware = 'HIGH_SPECS', installed = false, timeScale = 0.01 } = {}) {
        const root = path.join(work, name);
        const folder = path.join(root, 'Juegos', FOLDER_NAME);
        const other = path.join(root, 'Otra carpeta');
        await mkdir(folder, { recursive: true });
        if (installed) await writeFile(path.join(folder, 'Launcher.exe'), LAUNCHER);
        const url = downloadUrl ?? `${nginx.base}/cliente.tar.zst`;
        const server = await startDevServer([
            '--download-url', url, '--size-url', url, '--default-path', folder,
            '--pick-folder', other, '--hardware', hardware, '--time-scale', String(timeScale),
        ]);
        installers.push(server);
        const page = await browser.context.newPage();
        const invokes = [];
        const dialogs = [];
        page.on('request', (r) => {
            if (r.method() === 'POST' && new URL(r.url()).pathname === '/__bridge/invoke') invokes.push(JSON.parse(r.postData()));
        });
        page.on('dialog', (d) => { dialogs.push(d.message()); d.dismiss(); });
        await page.addInitScript(recordInstallationView);
        await page.goto(server.url);
        await page.waitForFunction(() => document.body.classList.contains('window-loaded'));
        await page.waitForFunction((f) => document.getElementById('install-target-input').value === f, folder);
        await page.waitForFunction(() => /GB libres/.test(document.getElementById('text-disk-status').textContent));
        const sent = (cmd) => invokes.filter((i) => i.cmd === cmd);
        // Set up before the action that sends the command.
        const sending = (cmd) => page.waitForRequest((r) => r.method() === 'POST'
            && new URL(r.url()).pathname === '/__bridge/invoke' && JSON.parse(r.postData()).cmd === cmd);
        return { page, server, folder, other, invokes, sent, sending, dialogs };
    }

    async function acceptRules(page) {
        await page.click('#check-eula');
        await page.click('#btn-next');
        await waitForStep(page, 2);
    }

    test('installs into another folder after the overwrite question, then launches the client', async () => {
        const { page, server, folder, other, sent, dialogs } = await openInstaller('entera', { installed: true });
        assert.match(await page.textContent('#text-required-space'), /^\d+\.\d\d GB$/);
        assert.match(await page.textContent('#text-disk-status'), /^Óptimo \(\d+\.\d\d GB libres\)$/);
        assert.equal(await page.$eval('#text-disk-status', (e) => getComputedStyle(e).color), 'rgb(40, 167, 69)');
        await screenshot(page, 'real-1-rules');
        await acceptRules(page);

        await page.click('#btn-next');
        await waitForDialog(page, 'overwrite-modal-overlay');
        assert.deepEqual(sent('check_if_installed').map((c) => c.args), [{ targetPath: folder }]);
        await page.click('#btn-overwrite-no');
        await page.waitForFunction((f) => document.getElementById('install-target-input').value === f, other);
        assert.equal(await page.evaluate(() => document.getElementById('path-modal-overlay').classList.contains('active')), false);

        await page.click('#btn-browse');
        await waitForDialog(page, 'path-modal-overlay');
        await page.click('#btn-close-modal');
        await waitForDialog(page, 'path-modal-overlay', false);
        await page.waitForFunction(() => document.getElementById('text-disk-status').textContent.startsWith('Óptimo'));
        await screenshot(page, 'real-2-folder');

        await page.dblclick('#btn-next');
        await waitForStep(page, 4);
        assert.deepEqual(sent('start_installation').map((c) => c.args), [{ targetPath: other }]);

        const seen = await page.evaluate(() => window.__seen);
        assert.ok(seen.progress.length > 0);
        for (const [width, percent] of seen.progress) {
            assert.equal(percent, `${Math.trunc(parseFloat(width))}%`, `${width} shown as ${percent}`);
        }
        assert.ok(seen.progress.some(([width]) => !Number.isInteger(parseFloat(width))), 'a fractional width');
        assert.deepEqual(seen.progress.at(-1), ['100%', '100%']);
        assert.deepEqual(seen.fileNames.filter((t) => t.startsWith('Instalando: ')), [
            `Instalando: ${NAME_40}`,
            `Instalando: ...${NAME_41.slice(-37)}`,
            `Instalando: ${NAME_MARKUP}`,
        ]);
        const log = await page.$$eval('#install-log .log-line', (ls) => ls.map((l) => l.textContent));
        assert.deepEqual(log, [
            '[Sistema] Preparando disco destino...',
            `[OK] Extraído: ${NAME_40}`,
            `[OK] Extraído: ${NAME_41}`,
            `[OK] Extraído: ${NAME_MARKUP}`,
        ]);
        assert.equal(await page.locator('#install-log img').count(), 0);
        assert.deepEqual(dialogs, [], 'nothing from an entry name ran');
        assert.ok(existsSync(path.join(other, NAME_MARKUP)));
        await screenshot(page, 'real-4-finished');

        await page.click('#btn-next');
        await untilFileExists(path.join(other, 'lanzado.txt'));
        assert.deepEqual(await server.exited, { code: 0, signal: null });
        assert.deepEqual(sent('launch_client').map((c) => c.args), [{ targetPath: other }]);
    });

    test('Finalizar with the launch box cleared closes without starting the client', async () => {
        const { page, server, folder, sent } = await openInstaller('sin-lanzar');
        await acceptRules(page);
        await page.click('#btn-next');
        await waitForStep(page, 4);
        await page.click('#check-launch');
        await page.click('#btn-next');
        assert.deepEqual(await server.exited, { code: 0, signal: null });
        assert.deepEqual(sent('launch_client'), []);
        assert.equal(existsSync(path.join(folder, 'lanzado.txt')), false);
    });

    for (const step of [1, 2]) {
        test(`cancel on step ${step}: pause first, Continuar resumes, Sí, Cancelar ends the process`, async () => {
            const { page, server, folder, invokes, sending } = await openInstaller(`cancelar-${step}`);
            if (step === 2) await acceptRules(page);
            const paused = sending('pause_installation');
            await page.click('#btn-cancel');
            await paused;
            await waitForDialog(page, 'cancel-modal-overlay');
            const resumed = sending('resume_installation');
            await page.click('#btn-abort-no');
            await resumed;
            await waitForDialog(page, 'cancel-modal-overlay', false);
            await waitForStep(page, step);

            await page.click('.btn-close');
            await waitForDialog(page, 'cancel-modal-overlay');
            const aborted = sending('abort_app');
            await page.click('#btn-abort-yes');
            assert.equal(await page.evaluate(() => document.body.classList.contains('window-closing')), true);
            const abort = JSON.parse((await aborted).postData());
            assert.deepEqual(await server.exited, { code: 0, signal: null });
            const cmds = invokes.map((i) => i.cmd).filter((c) => /_installation$|^abort_app$/.test(c));
            assert.deepEqual(cmds, ['pause_installation', 'resume_installation', 'pause_installation', 'abort_app']);
            assert.deepEqual(abort.args, { targetPath: folder });
        });
    }

    test('cancel during the download: pause first, Continuar resumes, Sí, Cancelar ends the process', async () => {
        const held = await serveHeld(path.join(archiveFolder, 'cliente.tar.zst'));
        try {
            // Real durations: the held body must not be taken for a stalled one while the test runs.
            const { page, server, sending } = await openInstaller('cancelar-3', { downloadUrl: held.url, timeScale: 1 });
            await acceptRules(page);
            await page.click('#btn-next');
            await waitForStep(page, 3);
            await Promise.race([
                held.firstHalf,
                page.waitForFunction(() => document.querySelector('#install-status-text.text-danger'), null, { timeout: 0 })
                    .then(async () => { throw new Error(await page.textContent('#install-status-text')); }),
            ]);
            const paused = sending('pause_installation');
            await page.click('#btn-cancel');
            await paused;
            await waitForDialog(page, 'cancel-modal-overlay');
            await screenshot(page, 'real-3-cancel-question');
            const resumed = sending('resume_installation');
            await page.click('#btn-abort-no');
            await resumed;
            await waitForDialog(page, 'cancel-modal-overlay', false);
            assert.equal(await shown(page, '#step-3'), true);

            await page.click('#btn-cancel');
            await waitForDialog(page, 'cancel-modal-overlay');
            await page.click('#btn-abort-yes');
            assert.deepEqual(await server.exited, { code: 0, signal: null });
        } finally {
            await held.close();
        }
    });

    test('a failed installation shows ERROR CRÍTICO in red, and Cancel still ends the process', async () => {
        // Eleven refused connections use up the retry budget of ten.
        const faults = await startFaultServer(path.join(archiveFolder, 'cliente.tar.zst'), Array(11).fill('close').join(','));
        try {
            await failedInstallation(faults.url);
        } finally {
            await faults.close();
        }
    });

    async function failedInstallation(downloadUrl) {
        const { page, server } = await openInstaller('fallo', { downloadUrl });
        await acceptRules(page);
        await page.click('#btn-next');
        await waitForStep(page, 3);
        await page.waitForFunction(() => document.getElementById('install-status-text').classList.contains('text-danger'));
        assert.match(await page.textContent('#install-status-text'), /^ERROR CRÍTICO: Error crítico de red: .+/);
        assert.equal(await page.$eval('#install-status-text', (e) => getComputedStyle(e).color), 'rgb(220, 53, 69)');
        await screenshot(page, 'real-3-failed');
        await page.click('#btn-cancel');
        await waitForDialog(page, 'cancel-modal-overlay');
        await page.click('#btn-abort-yes');
        assert.deepEqual(await server.exited, { code: 0, signal: null });
    }

    test('a low-end machine gets the plain page: no embers, emblem or shine, the body fade kept', async () => {
        const { page, server } = await openInstaller('austero', { hardware: 'LOW_SPECS' });
        await page.waitForFunction(() => document.body.classList.contains('low-specs-mode'));
        await acceptRules(page);
        const look = await page.evaluate(() => ({
            embers: [...document.querySelectorAll('.ember')].every((e) => getComputedStyle(e).display === 'none'),
            emblem: document.querySelector('.forging-portal-wrapper').style.display,
            shine: getComputedStyle(document.getElementById('install-bar'), '::after').display,
            body: getComputedStyle(document.body).transitionDuration,
            animations: document.getAnimations().filter((a) => a.target !== document.body).length,
        }));
        assert.deepEqual(look, { embers: true, emblem: 'none', shine: 'none', body: '0.3s, 0.3s', animations: 0 });
        await screenshot(page, 'real-2-low-end');
        await server.close();
    });
});
