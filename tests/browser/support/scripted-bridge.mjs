// A bridge of the shell's shape whose answers the test scripts, installed before the page's
// scripts run. It stands in for the back end only where a test must hold an answer back or
// order two answers, which the real back end cannot be made to do on demand. Every call,
// event subscription and window operation is recorded in `window.__bridge`.
//
// `answers` maps a command (or "dialog.open") to {ok: value} or {err: text}; a command not in
// the map is held until the test settles it with `settle(page, cmd, answer)`.
function installScriptedBridge(answers) {
    const state = { calls: [], held: [], listeners: {}, answers };
    window.__bridge = state;

    function answer(cmd, args) {
        state.calls.push({ cmd, args });
        const scripted = state.answers[cmd];
        return new Promise((resolve, reject) => {
            const settle = (a) => ('err' in a ? reject(a.err) : resolve(a.ok));
            if (scripted) settle(scripted);
            else state.held.push({ cmd, settle });
        });
    }

    state.settle = (cmd, a) => {
        const i = state.held.findIndex((h) => h.cmd === cmd);
        if (i < 0) throw new Error(`no held call of ${cmd}`);
        state.held.splice(i, 1)[0].settle(a);
    };
    state.emit = (event, payload) => {
        for (const handler of state.listeners[event] ?? []) handler({ event, payload });
    };
    state.listening = (event) => (state.listeners[event] ?? []).length;

    const windowOp = (op) => () => answer(`window.${op}`, {});
    window.appBridge = {
        core: { invoke: (cmd, args = {}) => answer(cmd, args) },
        event: {
            listen(name, handler) {
                (state.listeners[name] ??= []).push(handler);
                return Promise.resolve(() => {
                    state.listeners[name] = state.listeners[name].filter((h) => h !== handler);
                });
            },
        },
        window: {
            getCurrentWindow: () => ({
                label: 'main',
                center: windowOp('center'),
                show: windowOp('show'),
                minimize: windowOp('minimize'),
                close: windowOp('close'),
                startDragging: windowOp('start_dragging'),
                toggleMaximize: windowOp('toggle_maximize'),
            }),
        },
        dialog: { open: (options) => answer('dialog.open', { options }) },
    };
}

// Counts the page's sound plays by file name, with how each ended ("played" or "refused").
function recordSoundPlays() {
    window.__plays = [];
    const play = HTMLMediaElement.prototype.play;
    HTMLMediaElement.prototype.play = function () {
        const record = { file: this.src.split('/').pop(), result: 'pending' };
        window.__plays.push(record);
        const started = play.call(this);
        started.then(() => { record.result = 'played'; }, () => { record.result = 'refused'; });
        return started;
    };
}

export const WINDOW_OPS_OK = {
    'window.center': { ok: null },
    'window.show': { ok: null },
    'window.minimize': { ok: null },
    'window.close': { ok: null },
};

// Answers of a healthy machine with room to spare; start_installation and abort_app are held.
export const HEALTHY = {
    ...WINDOW_OPS_OK,
    check_hardware_profile: { ok: 'HIGH_SPECS' },
    get_default_path: { ok: '/home/jugador/Juegos/Zy Valtoria - Revadaru 3.7 Cliente Full' },
    get_required_space_dynamic: { ok: '3.10 GB' },
    check_disk_space: { ok: 120.5 },
    check_if_installed: { ok: false },
    pause_installation: { ok: null },
    resume_installation: { ok: null },
    launch_client: { ok: null },
};

export async function openScriptedPage(context, url, answers) {
    const page = await context.newPage();
    const messages = [];
    page.on('console', (m) => messages.push(m.text()));
    page.on('pageerror', (e) => messages.push(`pageerror: ${e.message}`));
    await page.addInitScript(installScriptedBridge, answers);
    await page.addInitScript(recordSoundPlays);
    await page.goto(url);
    await page.waitForFunction(() => document.body.classList.contains('window-loaded'));
    return { page, messages };
}

export const calls = (page, cmd) =>
    page.evaluate((c) => window.__bridge.calls.filter((x) => !c || x.cmd === c), cmd);
export const settle = (page, cmd, a) => page.evaluate(([c, x]) => window.__bridge.settle(c, x), [cmd, a]);
export const emit = (page, event, payload) =>
    page.evaluate(([e, p]) => window.__bridge.emit(e, p), [event, payload]);
export const plays = (page) => page.evaluate(() => window.__plays.map((p) => ({ ...p })));
export const setAnswer = (page, cmd, a) =>
    page.evaluate(([c, x]) => { window.__bridge.answers[c] = x; }, [cmd, a]);
