// The five sounds: each file's format read from its own header, and each play rule of the page
// counted in Chromium under both autoplay policies.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import path from 'node:path';

import { launchBrowser } from './support/chromium.mjs';
import { serveFolder } from './support/static-server.mjs';
import { HEALTHY, openScriptedPage, plays } from './support/scripted-bridge.mjs';
import { PAGE_DIR, waitForStep } from './support/page-checks.mjs';

const SOUNDS = path.join(PAGE_DIR, 'sounds');

function readWav(bytes) {
    assert.equal(bytes.toString('ascii', 0, 4), 'RIFF');
    assert.equal(bytes.toString('ascii', 8, 12), 'WAVE');
    let at = 12;
    let format;
    while (at + 8 <= bytes.length) {
        const id = bytes.toString('ascii', at, at + 4);
        const size = bytes.readUInt32LE(at + 4);
        if (id === 'fmt ') {
            format = {
                tag: bytes.readUInt16LE(at + 8),
                channels: bytes.readUInt16LE(at + 10),
                rate: bytes.readUInt32LE(at + 12),
                byteRate: bytes.readUInt32LE(at + 16),
                bits: bytes.readUInt16LE(at + 22),
            };
        } else if (id === 'data') {
            return { ...format, seconds: size / format.byteRate };
        }
        at += 8 + size + (size % 2);
    }
    throw new Error('no data chunk');
}

// The first MPEG audio frame after the ID3v2 tag, and the frame count for the length.
function readMp3(bytes) {
    assert.equal(bytes.toString('ascii', 0, 3), 'ID3', 'ID3v2 tag at the start');
    const tagSize = ((bytes[6] & 0x7f) << 21) | ((bytes[7] & 0x7f) << 14) | ((bytes[8] & 0x7f) << 7) | (bytes[9] & 0x7f);
    const hasId3v1 = bytes.toString('ascii', bytes.length - 128, bytes.length - 125) === 'TAG';
    const end = hasId3v1 ? bytes.length - 128 : bytes.length;
    const BITRATES = [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320];
    const RATES = [44100, 48000, 32000];
    const frames = [];
    let at = 10 + tagSize;
    while (at + 4 <= end) {
        const h = bytes.readUInt32BE(at);
        assert.equal(h >>> 21, 0x7ff, `frame sync at ${at}`);
        const frame = {
            version: (h >>> 19) & 3, // 3: MPEG-1
            layer: (h >>> 17) & 3, // 1: Layer III
            kbps: BITRATES[(h >>> 12) & 15],
            rate: RATES[(h >>> 10) & 3],
            padding: (h >>> 9) & 1,
            mode: (h >>> 6) & 3, // 1: joint stereo
        };
        frames.push(frame);
        at += Math.floor((144000 * frame.kbps) / frame.rate) + frame.padding;
    }
    return { frames, hasId3v1, seconds: (frames.length * 1152) / 48000 };
}

describe('sound files', () => {
    const wavs = [
        { file: 'button_hover.wav', bits: 16, channels: 1, rate: 22050, seconds: 0.65 },
        { file: 'alert_ok.wav', bits: 24, channels: 2, rate: 48000, seconds: 1.33 },
        { file: 'alert_error.wav', bits: 24, channels: 2, rate: 48000, seconds: 0.58 },
        { file: 'button_click.wav', bits: 8, channels: 1, rate: 11025, seconds: 1.89 },
    ];
    for (const w of wavs) {
        test(`${w.file} is PCM ${w.bits}-bit, ${w.channels} channel(s), ${w.rate} Hz, about ${w.seconds} s`, async () => {
            const wav = readWav(await readFile(path.join(SOUNDS, w.file)));
            assert.equal(wav.tag, 1, 'plain PCM');
            assert.deepEqual([wav.bits, wav.channels, wav.rate], [w.bits, w.channels, w.rate]);
            assert.ok(Math.abs(wav.seconds - w.seconds) < 0.02, `${wav.seconds} s`);
        });
    }

    test('intro.mp3 is MPEG-1 Layer III, 128 kbit/s constant, 48 kHz joint stereo, tagged, about 15.7 s', async () => {
        const mp3 = readMp3(await readFile(path.join(SOUNDS, 'intro.mp3')));
        assert.ok(mp3.hasId3v1);
        const kinds = new Set(mp3.frames.map((f) => `${f.version}/${f.layer}/${f.kbps}/${f.rate}/${f.mode}`));
        assert.deepEqual([...kinds], ['3/1/128/48000/1']);
        assert.ok(Math.abs(mp3.seconds - 15.7) < 0.2, `${mp3.seconds} s`);
    });
});

describe('play rules', () => {
    let server;
    const browsers = {};
    before(async () => {
        server = await serveFolder(PAGE_DIR);
        browsers.free = await launchBrowser({ autoplay: 'free' });
        browsers.gesture = await launchBrowser({ autoplay: 'gesture' });
    });
    after(async () => {
        await browsers.free?.close();
        await browsers.gesture?.close();
        await server?.close();
    });

    const count = async (page, file, result = 'played') =>
        (await plays(page)).filter((p) => p.file === file && p.result === result).length;
    const settled = (page) => page.waitForFunction(() => window.__plays.every((p) => p.result !== 'pending'));

    test('the intro starts at load once, at volume 0.3 and not looped; button clicks tick, other clicks do not', async () => {
        const { page } = await openScriptedPage(browsers.free.context, server.url, HEALTHY);
        await settled(page);
        assert.equal(await count(page, 'intro.mp3'), 1);
        assert.deepEqual(await page.evaluate(() => [sounds.intro.volume, sounds.intro.loop]), [0.3, false]);

        await page.click('#eula-content');
        await page.click('#check-eula');
        await page.click('#btn-next');
        await waitForStep(page, 2);
        await page.click('.btn-minimize svg');
        await settled(page);
        assert.equal(await count(page, 'intro.mp3'), 1, 'no second intro');
        assert.equal(await count(page, 'button_hover.wav'), 2, 'Siguiente and the minimise icon');
        await page.close();
    });

    test('an intro refused at load is tried once more at the first click, and only then', async () => {
        const { page, messages } = await openScriptedPage(browsers.gesture.context, server.url, HEALTHY);
        await settled(page);
        assert.equal(await count(page, 'intro.mp3', 'refused'), 1);
        assert.ok(messages.includes('Autoplay retenido por Windows. Esperando interacción.'));
        await page.click('#eula-content');
        await settled(page);
        assert.equal(await count(page, 'intro.mp3'), 1);
        await page.click('#eula-content');
        await page.click('#check-eula');
        await settled(page);
        assert.equal((await plays(page)).filter((p) => p.file === 'intro.mp3').length, 2, 'one refusal, one start');
        await page.close();
    });

    test('once the installation has begun, the first click does not start the intro', async () => {
        const { page } = await openScriptedPage(browsers.gesture.context, server.url, HEALTHY);
        await settled(page);
        await page.evaluate(() => goToStep(3));
        await waitForStep(page, 3);
        await page.click('#install-log');
        await settled(page);
        assert.equal(await count(page, 'intro.mp3'), 0);
        await page.close();
    });
});
