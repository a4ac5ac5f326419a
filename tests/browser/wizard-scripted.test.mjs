// The wizard in Chromium with a scripted bridge: the page's own decisions where a test must
// hold an answer back, order two answers or make the back end fail on purpose.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { launchBrowser } from './support/chromium.mjs';
import { serveFolder } from './support/static-server.mjs';
import {
    HEALTHY, calls, emit, openScriptedPage, plays, settle, setAnswer,
} from './support/scripted-bridge.mjs';
import {
    PAGE_DIR, activeStep, dialogOpen, screenshot, shown, text, waitForDialog, waitForStep,
} from './support/page-checks.mjs';

const DEFAULT_FOLDER = HEALTHY.get_default_path.ok;
const COLOR_OK = 'rgb(40, 167, 69)';
const COLOR_LOW = 'rgb(220, 53, 69)';

let server;
let browser;
before(async () => {
    server = await serveFolder(PAGE_DIR);
    browser = await launchBrowser();
});
after(async () => {
    await browser?.close();
    await server?.close();
});

const open = (answers = HEALTHY) => openScriptedPage(browser.context, server.url, answers);

async function toFolderStep(page) {
    await page.click('#check-eula');
    await page.click('#btn-next');
    await waitForStep(page, 2);
}

async function toInstallStep(page) {
    await toFolderStep(page);
    await page.click('#btn-next');
    await waitForStep(page, 3);
    await page.waitForFunction(() => window.__bridge.listening('fichero-extrayendo') === 1);
}

describe('start-up and the rules step', () => {
    test('start-up asks the hardware first, shows the window, then fills folder, space and disk status', async () => {
        const { page } = await open();
        await page.waitForFunction(() => document.getElementById('text-disk-status').textContent.startsWith('Óptimo'));
        const order = (await calls(page)).map((c) => c.cmd);
        assert.equal(order[0], 'check_hardware_profile');
        assert.ok(order.indexOf('window.center') < order.indexOf('window.show'));
        assert.ok(order.indexOf('window.show') < order.indexOf('get_default_path'));
        assert.equal(await page.inputValue('#install-target-input'), DEFAULT_FOLDER);
        assert.equal(await page.textContent('#text-required-space'), '3.10 GB');
        const disk = await calls(page, 'check_disk_space');
        assert.ok(disk.length >= 1);
        assert.ok(disk.every((c) => typeof c.args.targetPath === 'string'));
        assert.equal(disk.at(-1).args.targetPath, DEFAULT_FOLDER);
        await screenshot(page, '1-rules');
        await page.close();
    });

    test('the rules checkbox alone enables Siguiente; Atrás comes back with the choice kept', async () => {
        const { page } = await open();
        assert.equal(await page.isDisabled('#btn-next'), true);
        assert.equal(await shown(page, '#btn-back'), false);
        assert.equal(await text(page, '#btn-next'), 'SIGUIENTE');
        await page.click('#check-eula');
        assert.equal(await page.isDisabled('#btn-next'), false);
        await page.click('#check-eula');
        assert.equal(await page.isDisabled('#btn-next'), true);

        await toFolderStep(page);
        assert.equal(await shown(page, '#btn-back'), true);
        assert.equal(await page.locator('#btn-next i.fa-solid.fa-download.ms-2').count(), 1);
        assert.equal((await page.textContent('#btn-next')).trim(), 'Instalar');
        await screenshot(page, '2-folder');

        await page.click('#btn-back');
        await waitForStep(page, 1);
        assert.equal(await shown(page, '#btn-back'), false);
        assert.equal(await page.locator('#btn-next i.fa-solid.fa-chevron-right.ms-2').count(), 1);
        assert.equal(await page.isDisabled('#btn-next'), false);
        await page.close();
    });

    test('window-drag markers sit on the empty regions only, no-drag marks on the controls', async () => {
        const { page } = await open();
        const marked = (attr) => page.$$eval(`[${attr}]`, (es, a) => es.map((e) => {
            const id = e.id ? `#${e.id}` : `.${[...e.classList].join('.')}`;
            return `${id}=${e.getAttribute(a)}`;
        }), attr);
        assert.deepEqual(await marked('data-window-drag'), [
            '.app-wrapper=', '.floating-logo=', '.installer-window=', '.window-content=',
            '#step-1=', '.section-label=',
            '#step-2=', '.section-label=', '.step-intro=', '.disk-info=',
            '#step-3=', '#install-status-text=', '.forging-portal-wrapper.mb-3=', '.progress-container=',
            '#step-4=', '.finish-block.text-center=',
        ]);
        assert.deepEqual(await marked('data-no-drag'), [
            '#eula-content=', '.eula-accept.d-flex.align-items-center=', '.path-selector=', '#install-log=',
            '.launch-row.d-flex.justify-content-center.align-items-center=', '.window-footer=',
            '#path-modal-overlay=', '#cancel-modal-overlay=', '#overwrite-modal-overlay=',
        ]);
        const regions = await page.evaluate(() => ['.window-header', '.main-title', '.version-subtitle', '.window-controls', '.btn-close']
            .map((s) => getComputedStyle(document.querySelector(s)).getPropertyValue('app-region')));
        assert.deepEqual(regions, ['drag', 'drag', 'drag', 'no-drag', 'no-drag']);
        await page.close();
    });

    test('the context menu and the developer-tools keys are swallowed', async () => {
        const { page } = await open();
        const prevented = await page.evaluate(() => {
            const results = [];
            const fire = (event) => { document.body.dispatchEvent(event); results.push(event.defaultPrevented); };
            fire(new MouseEvent('contextmenu', { bubbles: true, cancelable: true }));
            fire(new KeyboardEvent('keydown', { key: 'F12', bubbles: true, cancelable: true }));
            fire(new KeyboardEvent('keydown', { key: 'I', ctrlKey: true, shiftKey: true, bubbles: true, cancelable: true }));
            fire(new KeyboardEvent('keydown', { key: 'a', bubbles: true, cancelable: true }));
            return results;
        });
        assert.deepEqual(prevented, [true, true, true, false]);
        await page.close();
    });
});

describe('disk status', () => {
    const cases = [
        { name: 'free equal to required is enough', required: { ok: '3.10 GB' }, free: 3.1, shows: '3.10 GB', status: 'Óptimo (3.10 GB libres)', color: COLOR_OK },
        { name: 'a hundredth short is not', required: { ok: '3.10 GB' }, free: 3.09, shows: '3.10 GB', status: 'Insuficiente (3.09 GB libres)', color: COLOR_LOW },
        { name: 'a failed size query compares with 2.45', required: { err: 'sin red' }, free: 2.45, shows: '2.45 GB', status: 'Óptimo (2.45 GB libres)', color: COLOR_OK },
        { name: 'a failed size query, less free', required: { err: 'sin red' }, free: 2.449, shows: '2.45 GB', status: 'Insuficiente (2.45 GB libres)', color: COLOR_LOW },
        { name: 'while still loading it compares with 2.45', required: null, free: 2.44, shows: 'Cargando...', status: 'Insuficiente (2.44 GB libres)', color: COLOR_LOW },
    ];
    for (const c of cases) {
        test(c.name, async () => {
            const answers = { ...HEALTHY, check_disk_space: { ok: c.free } };
            if (c.required) answers.get_required_space_dynamic = c.required;
            else delete answers.get_required_space_dynamic;
            const { page } = await open(answers);
            await toFolderStep(page);
            await page.waitForFunction((s) => document.getElementById('text-disk-status').textContent === s, c.status);
            assert.equal(await page.textContent('#text-required-space'), c.shows);
            await page.waitForFunction((col) => getComputedStyle(document.getElementById('text-disk-status')).color === col, c.color);
            assert.equal(await page.isDisabled('#btn-next'), c.color === COLOR_LOW);
            await page.close();
        });
    }

    test('a failed free-space query changes nothing', async () => {
        const { page } = await open({ ...HEALTHY, check_disk_space: { err: 'powershell no encontrado' } });
        await toFolderStep(page);
        await page.waitForFunction(() => window.__bridge.calls.filter((c) => c.cmd === 'check_disk_space').length >= 3);
        assert.equal(await page.textContent('#text-disk-status'), 'Calculando...');
        assert.equal(await page.isDisabled('#btn-next'), false);
        await page.close();
    });
});

describe('choosing the folder', () => {
    test('the path advice comes before the first Examinar only, then the picker opens at the field', async () => {
        const { page } = await open({ ...HEALTHY, 'dialog.open': { ok: '/srv/juegos/Valtoria' } });
        await toFolderStep(page);
        await page.click('#btn-browse');
        await waitForDialog(page, 'path-modal-overlay');
        assert.deepEqual(await calls(page, 'dialog.open'), []);
        assert.ok((await plays(page)).some((p) => p.file === 'alert_ok.wav'));
        await screenshot(page, '2-path-advice');

        await page.click('#btn-close-modal');
        await page.waitForFunction(() => document.getElementById('install-target-input').value === '/srv/juegos/Valtoria');
        assert.deepEqual((await calls(page, 'dialog.open'))[0].args.options, { directory: true, defaultPath: DEFAULT_FOLDER });
        await page.waitForFunction(() => window.__bridge.calls.some((c) => c.cmd === 'check_disk_space' && c.args.targetPath === '/srv/juegos/Valtoria'));

        await setAnswer(page, 'dialog.open', { ok: null });
        await page.click('#btn-browse');
        await page.waitForFunction(() => window.__bridge.calls.filter((c) => c.cmd === 'dialog.open').length === 2);
        assert.equal(await dialogOpen(page, 'path-modal-overlay'), false);
        assert.equal(await page.inputValue('#install-target-input'), '/srv/juegos/Valtoria');
        assert.equal((await calls(page, 'dialog.open'))[1].args.options.defaultPath, '/srv/juegos/Valtoria');
        await page.close();
    });

    test('an installed client asks first: Otra ruta picks again and stays, Sobrescribir installs once', async () => {
        const { page } = await open({ ...HEALTHY, check_if_installed: { ok: true }, 'dialog.open': { ok: '/srv/otra' } });
        await toFolderStep(page);
        await page.click('#btn-next');
        await waitForDialog(page, 'overwrite-modal-overlay');
        assert.ok((await plays(page)).some((p) => p.file === 'alert_ok.wav'));
        await screenshot(page, '2-overwrite');

        await page.click('#btn-overwrite-no');
        await page.waitForFunction(() => document.getElementById('install-target-input').value === '/srv/otra');
        assert.equal(await dialogOpen(page, 'path-modal-overlay'), false, 'Otra ruta never shows the path advice');
        assert.equal(await activeStep(page), 'step-2');

        await page.click('#btn-next');
        await waitForDialog(page, 'overwrite-modal-overlay');
        assert.equal((await calls(page, 'check_if_installed')).at(-1).args.targetPath, '/srv/otra');
        await page.click('#btn-overwrite-yes');
        await waitForStep(page, 3);
        const starts = await calls(page, 'start_installation');
        assert.deepEqual(starts.map((c) => c.args), [{ targetPath: '/srv/otra' }]);
        await page.close();
    });

    test('two quick presses of Instalar give one step 3 and one installation', async () => {
        const answers = { ...HEALTHY };
        delete answers.check_if_installed;
        const { page } = await open(answers);
        await toFolderStep(page);
        await page.click('#btn-next');
        await page.click('#btn-next');
        await page.waitForFunction(() => window.__bridge.held.filter((h) => h.cmd === 'check_if_installed').length === 2);
        await settle(page, 'check_if_installed', { ok: false });
        await settle(page, 'check_if_installed', { ok: false });
        await waitForStep(page, 3);
        await page.waitForFunction(() => window.__bridge.calls.some((c) => c.cmd === 'start_installation'));
        assert.equal((await calls(page, 'start_installation')).length, 1);
        await page.close();
    });

    test('a failed installed-check leaves the wizard on step 2', async () => {
        const { page } = await open({ ...HEALTHY, check_if_installed: { err: 'fallo' } });
        await toFolderStep(page);
        await page.click('#btn-next');
        await page.waitForFunction(() => window.__bridge.calls.some((c) => c.cmd === 'check_if_installed'));
        assert.equal(await activeStep(page), 'step-2');
        assert.equal((await calls(page, 'start_installation')).length, 0);
        await page.close();
    });
});

describe('the installation step', () => {
    test('progress sets the bar with its fraction and the whole percent, status and speed as sent', async () => {
        const { page } = await open();
        await toInstallStep(page);
        assert.equal(await shown(page, '#btn-next'), false);
        assert.equal(await shown(page, '#btn-back'), false);
        assert.equal(await text(page, '#install-file-name'), 'Descargando ficheros del Continente...');
        const first = await page.$$eval('#install-log .log-line', (ls) => ls.map((l) => [l.className, l.textContent]));
        assert.deepEqual(first, [['log-line text-warning', '[Sistema] Preparando disco destino...']]);

        for (const [progress, width, percent] of [[0, '0%', '0%'], [72.6, '72.6%', '72%'], [99.99, '99.99%', '99%'], [100, '100%', '100%']]) {
            await emit(page, 'install-progress', { progress, status: 'DESCARGANDO CLIENTE', speed: '3.2 MB/s - 00:12' });
            assert.equal(await page.$eval('#install-bar', (b) => b.style.width), width);
            assert.equal(await page.textContent('#install-percent'), percent);
        }
        assert.equal(await page.textContent('#install-status-text'), 'DESCARGANDO CLIENTE');
        assert.equal(await page.textContent('#install-speed-text'), '3.2 MB/s - 00:12');
        await page.close();
    });

    test('file names: 40 characters whole, 41 cut to their last 37, every one logged as text', async () => {
        const { page } = await open();
        await toInstallStep(page);
        const forty = `datos/${'a'.repeat(30)}.pak`;
        const fortyOne = `datos/${'b'.repeat(31)}.pak`;
        const markup = '<img src=x onerror="window.__ran=1">.txt';
        assert.equal(forty.length, 40);
        assert.equal(fortyOne.length, 41);
        const cases = [
            [forty, `Instalando: ${forty}`],
            [fortyOne, `Instalando: ...${fortyOne.slice(-37)}`],
            [markup, `Instalando: ${markup}`],
        ];
        for (const [name, line] of cases) {
            await emit(page, 'fichero-extrayendo', name);
            assert.equal(await page.textContent('#install-file-name'), line);
        }
        const lines = await page.$$eval('#install-log .log-line.text-success', (ls) =>
            ls.map((l) => ({ text: l.textContent, color: l.style.color, size: l.style.fontSize })));
        assert.deepEqual(lines.map((l) => l.text), cases.map(([n]) => `[OK] Extraído: ${n}`));
        assert.ok(lines.every((l) => l.color === 'rgb(110, 110, 127)' && l.size === '0.75rem'));
        assert.equal(await page.locator('#install-log img, #install-file-name img').count(), 0);
        assert.equal(await page.evaluate(() => window.__ran), undefined);
        await page.close();
    });

    test('the log box follows its newest line', async () => {
        const { page } = await open();
        await toInstallStep(page);
        for (let i = 0; i < 40; i++) await emit(page, 'fichero-extrayendo', `mapas/zona_${i}.map`);
        const atBottom = await page.$eval('#install-log', (l) => l.scrollHeight > l.clientHeight
            && Math.abs(l.scrollTop + l.clientHeight - l.scrollHeight) <= 1);
        assert.ok(atBottom);
        await emit(page, 'install-progress', { progress: 84.3, status: 'EXTRAYENDO ARCHIVOS', speed: '' });
        await screenshot(page, '3-installing');
        await page.close();
    });

    test('success ends both subscriptions, plays the success sound and shows step 4', async () => {
        const { page } = await open();
        await toInstallStep(page);
        await settle(page, 'start_installation', { ok: 'Completado' });
        await waitForStep(page, 4);
        assert.deepEqual(await page.evaluate(() => [window.__bridge.listening('install-progress'), window.__bridge.listening('fichero-extrayendo')]), [0, 0]);
        assert.ok((await plays(page)).some((p) => p.file === 'button_click.wav'));
        assert.equal(await shown(page, '#btn-cancel'), false);
        assert.equal(await text(page, '#btn-next'), 'FINALIZAR');
        assert.equal(await page.isChecked('#check-launch'), true);
        await screenshot(page, '4-finished');
        await page.close();
    });

    test('a failed installation shows the error in red, and Cancel still closes the installer', async () => {
        const { page } = await open({ ...HEALTHY, abort_app: { err: 'no' } });
        await toInstallStep(page);
        await settle(page, 'start_installation', { err: 'Error de red: Connection refused' });
        await page.waitForFunction(() => document.getElementById('install-status-text').classList.contains('text-danger'));
        assert.equal(await page.textContent('#install-status-text'), 'ERROR CRÍTICO: Error de red: Connection refused');
        assert.equal(await page.$eval('#install-status-text', (e) => getComputedStyle(e).color), COLOR_LOW);
        assert.equal(await activeStep(page), 'step-3');
        assert.equal(await page.isEnabled('#btn-cancel'), true);
        assert.equal(await page.evaluate(() => window.__bridge.listening('install-progress')), 0);
        await screenshot(page, '3-failed');

        await page.click('#btn-cancel');
        await waitForDialog(page, 'cancel-modal-overlay');
        await page.click('#btn-abort-yes');
        await page.waitForFunction(() => window.__bridge.calls.some((c) => c.cmd === 'window.close'));
        await page.close();
    });
});

describe('cancel, finish and minimise', () => {
    for (const step of [1, 2, 3]) {
        test(`cancel on step ${step}: pause before the dialog, Continuar resumes and stays`, async () => {
            const answers = { ...HEALTHY };
            delete answers.pause_installation;
            const { page } = await open(answers);
            if (step >= 2) await toFolderStep(page);
            if (step === 3) {
                await page.click('#btn-next');
                await waitForStep(page, 3);
            }
            await page.click('#btn-cancel');
            await page.waitForFunction(() => window.__bridge.held.some((h) => h.cmd === 'pause_installation'));
            assert.equal(await dialogOpen(page, 'cancel-modal-overlay'), false, 'the dialog waits for the pause');
            await settle(page, 'pause_installation', { err: 'ignorado' });
            await waitForDialog(page, 'cancel-modal-overlay');
            assert.ok((await plays(page)).some((p) => p.file === 'alert_error.wav'));
            if (step === 3) await screenshot(page, '3-cancel-question');

            await page.click('#btn-abort-no');
            await waitForDialog(page, 'cancel-modal-overlay', false);
            await page.waitForFunction(() => window.__bridge.calls.some((c) => c.cmd === 'resume_installation'));
            assert.equal(await activeStep(page), `step-${step}`);
            assert.equal((await calls(page, 'abort_app')).length, 0);
            await page.close();
        });
    }

    test('Sí, Cancelar fades out first, then aborts with the folder, then closes the window', async () => {
        const { page } = await open();
        await toFolderStep(page);
        await page.click('#btn-cancel');
        await waitForDialog(page, 'cancel-modal-overlay');
        await page.click('#btn-abort-yes');
        assert.deepEqual(await page.evaluate(() => [...document.body.classList].filter((c) => c.startsWith('window-'))), ['window-closing']);
        await page.waitForFunction(() => window.__bridge.held.some((h) => h.cmd === 'abort_app'));
        assert.deepEqual((await calls(page, 'abort_app'))[0].args, { targetPath: DEFAULT_FOLDER });
        assert.equal((await calls(page, 'window.close')).length, 0);
        await settle(page, 'abort_app', { err: 'sigue vivo' });
        await page.waitForFunction(() => window.__bridge.calls.some((c) => c.cmd === 'window.close'));
        await page.close();
    });

    test('an abort before the folder is known sends the fixed default folder', async () => {
        const answers = { ...HEALTHY, abort_app: { ok: null } };
        delete answers.get_default_path;
        const { page } = await open(answers);
        await page.click('#btn-cancel');
        await waitForDialog(page, 'cancel-modal-overlay');
        await page.click('#btn-abort-yes');
        await page.waitForFunction(() => window.__bridge.calls.some((c) => c.cmd === 'abort_app'));
        assert.deepEqual((await calls(page, 'abort_app'))[0].args, { targetPath: 'C:\\Juegos\\Zy Valtoria - Revadaru 3.7 Cliente Full' });
        await page.close();
    });

    const finishes = [
        { name: 'Finalizar with the launch box ticked starts the client, then closes', press: '#btn-next', launch: true },
        { name: 'Finalizar with the launch box cleared only closes', press: '#btn-next', launch: false },
        { name: 'the close button on step 4 behaves like Finalizar', press: '.btn-close', launch: true },
    ];
    for (const f of finishes) {
        test(f.name, async () => {
            const { page } = await open({ ...HEALTHY, start_installation: { ok: 'Completado' } });
            await toFolderStep(page);
            await page.click('#btn-next');
            await waitForStep(page, 4);
            if (!f.launch) await page.click('#check-launch');
            await page.click(f.press);
            await page.waitForFunction(() => window.__bridge.calls.some((c) => c.cmd === 'window.close'));
            const order = (await calls(page)).map((c) => c.cmd);
            assert.equal(order.includes('launch_client'), f.launch);
            if (f.launch) {
                assert.ok(order.indexOf('launch_client') < order.indexOf('window.close'));
                assert.deepEqual((await calls(page, 'launch_client'))[0].args, { targetPath: DEFAULT_FOLDER });
            }
            assert.equal(order.includes('pause_installation'), false);
            assert.equal(await page.evaluate(() => document.body.classList.contains('window-closing')), true);
            await page.close();
        });
    }

    test('minimise fades the page out, minimises, then brings the opacity back', async () => {
        const answers = { ...HEALTHY };
        delete answers['window.minimize'];
        const { page } = await open(answers);
        await page.click('.btn-minimize');
        assert.equal(await page.evaluate(() => document.body.style.opacity), '0');
        await page.waitForFunction(() => window.__bridge.held.some((h) => h.cmd === 'window.minimize'));
        await settle(page, 'window.minimize', { ok: null });
        await page.waitForFunction(() => document.body.style.opacity === '1');
        await page.close();
    });
});

describe('low-end mode', () => {
    test('LOW_SPECS removes embers, emblem, shine and every transition but the body fade', async () => {
        const answers = { ...HEALTHY, check_hardware_profile: { ok: 'LOW_SPECS' } };
        const { page, messages } = await open(answers);
        await page.waitForFunction(() => document.body.classList.contains('low-specs-mode'));
        assert.ok(messages.includes('🛡️ MODO AUSTERO ACTIVADO: PC de bajos recursos detectada. Desactivando efectos 3D.'));
        await toInstallStep(page);
        await emit(page, 'install-progress', { progress: 37.5, status: 'DESCARGANDO CLIENTE', speed: '1.0 MB/s - 01:10' });
        const look = await page.evaluate(() => {
            const css = (s, pseudo) => getComputedStyle(document.querySelector(s), pseudo);
            return {
                embers: [...document.querySelectorAll('.ember')].map((e) => getComputedStyle(e).display),
                emblem: css('.forging-portal-wrapper').display,
                logoAnimation: css('.floating-logo').animationName,
                logoTransform: css('.floating-logo').transform,
                shine: css('#install-bar', '::after').display,
                barTransition: css('#install-bar').transitionDuration,
                statusTransition: css('#text-disk-status').transitionDuration,
                overlayTransition: css('#cancel-modal-overlay').transitionDuration,
                overlayBlur: css('#cancel-modal-overlay').backdropFilter,
                boxTransform: css('#cancel-modal-overlay .custom-modal-box').transitionDuration,
                bodyTransition: css('body').transitionDuration,
                runningAnimations: document.getAnimations().filter((a) => a.target !== document.body).length,
            };
        });
        assert.deepEqual(look, {
            embers: ['none', 'none', 'none', 'none'],
            emblem: 'none',
            logoAnimation: 'none',
            logoTransform: 'none',
            shine: 'none',
            barTransition: '0s',
            statusTransition: '0s',
            overlayTransition: '0s',
            overlayBlur: 'none',
            boxTransform: '0s',
            bodyTransition: '0.3s, 0.3s',
            runningAnimations: 0,
        });
        assert.equal(await page.$eval('#install-bar', (b) => getComputedStyle(b).width), `${0.375 * (await page.$eval('.progress-bar-bg', (t) => t.clientWidth))}px`);
        await screenshot(page, '3-low-end');
        await page.click('#btn-cancel');
        await waitForDialog(page, 'cancel-modal-overlay');
        await screenshot(page, '3-low-end-cancel-question');
        await page.close();
    });

    test('any other answer, or a failure, keeps the effects', async () => {
        for (const profile of [{ ok: 'HIGH_SPECS' }, { ok: 'low_specs' }, { err: 'wmic falló' }]) {
            const { page, messages } = await open({ ...HEALTHY, check_hardware_profile: profile });
            await page.waitForFunction(() => window.__bridge.calls.some((c) => c.cmd === 'get_default_path'));
            assert.equal(await page.evaluate(() => document.body.classList.contains('low-specs-mode')), false);
            if ('err' in profile) assert.ok(messages.some((m) => m.startsWith('Error al verificar el hardware:')));
            await page.close();
        }
    });
});
