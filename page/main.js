'use strict';

// The installer wizard: four steps (rules, folder, installation, finish), three dialogs and
// the sounds. Everything native is reached through the shell's bridge, `window.appBridge`.

// The folder sent with `abort_app` when the field is still empty. The back end only needs the
// argument to be present; its value is not used.
const FALLBACK_FOLDER = 'C:\\Juegos\\Zy Valtoria - Revadaru 3.7 Cliente Full';
// Shown, and compared with the free space, when the back end cannot tell the required space.
const FALLBACK_REQUIRED_SPACE_GB = 2.45;
const FALLBACK_REQUIRED_SPACE_TEXT = '2.45 GB';
// Longest entry path shown whole on the current-file line; longer ones keep their tail.
const FILE_NAME_MAX_CHARS = 40;
const FILE_NAME_TAIL_CHARS = 37;

const FADE_IN_DELAY_MS = 100;
const CLOSE_FADE_MS = 300;
const MINIMIZE_FADE_MS = 200;
const MINIMIZE_RESTORE_MS = 500;
const PATH_ADVICE_SETTLE_MS = 250;

const COLOR_DISK_OK = '#28a745';
const COLOR_DISK_LOW = '#dc3545';
const COLOR_LOG_FILE = '#6e6e7f';

const TEXT = {
    next: 'Siguiente',
    install: 'Instalar',
    finish: 'Finalizar',
    diskOk: (free) => `Óptimo (${free} GB libres)`,
    diskLow: (free) => `Insuficiente (${free} GB libres)`,
    logPreparing: '[Sistema] Preparando disco destino...',
    downloading: 'Descargando ficheros del Continente...',
    installing: 'Instalando: ',
    logExtracted: '[OK] Extraído: ',
    criticalError: 'ERROR CRÍTICO: ',
};

const CONSOLE = {
    clickBlocked: 'Audio click bloqueado:',
    adviceBlocked: 'Audio alerta ok bloqueado:',
    alarmBlocked: 'Audio alerta error bloqueado:',
    successBlocked: 'Audio éxito final bloqueado:',
    introHeld: 'Autoplay retenido por Windows. Esperando interacción.',
    lowSpecs: '🛡️ MODO AUSTERO ACTIVADO: PC de bajos recursos detectada. Desactivando efectos 3D.',
    hardwareFailed: 'Error al verificar el hardware:',
    windowFailed: 'Error al inicializar ventana: ',
    pickerFromModalFailed: 'Error al abrir explorador desde el modal:',
};

// Wizard state.
let currentStep = 1;
const totalSteps = 4;
let isInstalling = false;
let pathWarningShown = false;
let introStarted = false;

const sounds = {
    intro: makeSound('sounds/intro.mp3'),
    click: makeSound('sounds/button_hover.wav'),
    advice: makeSound('sounds/alert_ok.wav'),
    alarm: makeSound('sounds/alert_error.wav'),
    success: makeSound('sounds/button_click.wav'),
};
sounds.intro.volume = 0.3;
sounds.intro.loop = false;

const $ = (id) => document.getElementById(id);

// ---------------------------------------------------------------------------------------------
// The bridge

function bridge() {
    return window.appBridge;
}

function hasInvoke() {
    return typeof bridge()?.core?.invoke === 'function';
}

function invoke(cmd, args = {}) {
    if (!hasInvoke()) return Promise.reject('No bridge to the installer');
    return bridge().core.invoke(cmd, args);
}

function listen(name, handler) {
    return bridge().event.listen(name, handler);
}

function currentWindow() {
    return bridge().window.getCurrentWindow();
}

function closeWindow() {
    try {
        currentWindow().close().catch((err) => console.error(err));
    } catch (err) {
        console.error(err);
    }
}

// The native folder picker: the shell's dialog operation when the bridge exposes it, otherwise
// the same request through invoke. Resolves to the chosen folder, or null on cancel.
function openFolderPicker(defaultPath) {
    const options = { directory: true, defaultPath: defaultPath || undefined };
    const open = bridge()?.dialog?.open;
    if (typeof open === 'function') return open.call(bridge().dialog, options);
    return invoke('dialog.open', { options });
}

function targetPath() {
    return $('install-target-input').value;
}

// ---------------------------------------------------------------------------------------------
// Sounds

function makeSound(path) {
    const audio = new Audio(new URL(path, document.baseURI).href);
    audio.preload = 'auto';
    audio.load();
    return audio;
}

function playFromStart(audio, refusedMessage) {
    audio.currentTime = 0;
    const played = audio.play();
    if (played) played.catch((err) => console.warn(refusedMessage, err));
}

function playClickSound() {
    playFromStart(sounds.click, CONSOLE.clickBlocked);
}

function playAlertOkSound() {
    playFromStart(sounds.advice, CONSOLE.adviceBlocked);
}

function playAlertErrorSound() {
    playFromStart(sounds.alarm, CONSOLE.alarmBlocked);
}

function playSuccessSound() {
    playFromStart(sounds.success, CONSOLE.successBlocked);
}

// The intro plays at most once per page life, and never once the installation has begun. A
// start refused by the autoplay policy leaves it free for one more try at the first click.
function tryPlayIntro() {
    if (introStarted || !sounds.intro.paused || isInstalling) return;
    introStarted = true;
    sounds.intro.play().catch(() => {
        introStarted = false;
        console.warn(CONSOLE.introHeld);
    });
}

function playClickSoundForButtons(event) {
    if (event.target instanceof Element && event.target.closest('button, .control-btn, .custom-modal-btn')) {
        playClickSound();
    }
}

// ---------------------------------------------------------------------------------------------
// Steps

function setNextLabel(label, iconClass) {
    const next = $('btn-next');
    const parts = [document.createTextNode(iconClass ? `${label} ` : label)];
    if (iconClass) {
        const icon = document.createElement('i');
        icon.className = `fa-solid ${iconClass} ms-2`;
        parts.push(icon);
    }
    next.replaceChildren(...parts);
}

function setShown(element, shown) {
    element.style.display = shown ? '' : 'none';
}

function updateUI() {
    document.querySelectorAll('.step-view').forEach((view) => view.classList.remove('active'));
    $(`step-${currentStep}`).classList.add('active');

    const back = $('btn-back');
    const next = $('btn-next');
    const cancel = $('btn-cancel');
    switch (currentStep) {
    case 1:
        setShown(back, false);
        setShown(next, true);
        setNextLabel(TEXT.next, 'fa-chevron-right');
        next.disabled = !$('check-eula').checked;
        break;
    case 2:
        setShown(back, true);
        setShown(next, true);
        setNextLabel(TEXT.install, 'fa-download');
        next.disabled = false;
        updateDiskStatus();
        break;
    case 3:
        setShown(back, false);
        setShown(next, false);
        setShown(cancel, true);
        cancel.disabled = false;
        if (!isInstalling) triggerRealInstall();
        break;
    case 4:
        setShown(back, false);
        setShown(next, true);
        setNextLabel(TEXT.finish, null);
        next.disabled = false;
        setShown(cancel, false);
        break;
    }
}

function goToStep(step) {
    currentStep = step;
    updateUI();
}

// The only way from step 2 to step 3; a late answer or a second press finds the wizard gone
// from step 2 and changes nothing, so one installation starts.
function leaveFolderStep() {
    if (currentStep !== 2) return;
    goToStep(3);
}

function handleNext() {
    if (currentStep === totalSteps) {
        finishAndExit();
    } else if (currentStep === 2) {
        confirmFolderAndInstall();
    } else if (currentStep < totalSteps) {
        goToStep(currentStep + 1);
    }
}

function handleBack() {
    if (currentStep > 1) goToStep(currentStep - 1);
}

async function confirmFolderAndInstall() {
    let installed;
    try {
        installed = await invoke('check_if_installed', { targetPath: targetPath() });
    } catch (err) {
        console.error(err);
        return;
    }
    if (currentStep !== 2) return;
    if (installed) {
        openOverwriteDialog();
    } else {
        leaveFolderStep();
    }
}

// ---------------------------------------------------------------------------------------------
// Folder and disk status

async function updateDiskStatus() {
    const input = $('install-target-input');
    const status = $('text-disk-status');
    if (!input || !status) return;

    const parsed = parseFloat($('text-required-space').textContent);
    const required = Number.isNaN(parsed) ? FALLBACK_REQUIRED_SPACE_GB : parsed;
    try {
        const free = Number(await invoke('check_disk_space', { targetPath: input.value }));
        const enough = free >= required;
        const freeText = free.toFixed(2);
        status.textContent = enough ? TEXT.diskOk(freeText) : TEXT.diskLow(freeText);
        // Inline and important: the outside framework's colour class on the same element would
        // otherwise win over an inline colour.
        status.style.setProperty('color', enough ? COLOR_DISK_OK : COLOR_DISK_LOW, 'important');
        if (currentStep === 2) $('btn-next').disabled = !enough;
    } catch (err) {
        console.error(err);
    }
}

function useChosenFolder(chosen) {
    if (!chosen) return;
    $('install-target-input').value = chosen;
    updateDiskStatus();
}

async function handleBrowse() {
    if (!pathWarningShown) {
        pathWarningShown = true;
        await showPathAdvice();
    }
    try {
        useChosenFolder(await openFolderPicker(targetPath()));
    } catch (err) {
        console.error(err);
    }
}

function loadDefaultFolder() {
    invoke('get_default_path')
        .then((path) => {
            $('install-target-input').value = path;
            updateDiskStatus();
        })
        .catch((err) => console.error(err));
}

function loadRequiredSpace() {
    invoke('get_required_space_dynamic')
        .then((text) => {
            $('text-required-space').textContent = text;
        })
        .catch((err) => {
            console.error(err);
            $('text-required-space').textContent = FALLBACK_REQUIRED_SPACE_TEXT;
        })
        .then(updateDiskStatus);
}

// ---------------------------------------------------------------------------------------------
// Dialogs

function openDialog(id) {
    $(id).classList.add('active');
}

function closeDialog(id) {
    $(id).classList.remove('active');
}

// Resolves once "Entendido" has closed the advice and the dialog has had time to fade out.
function showPathAdvice() {
    return new Promise((resolve) => {
        openDialog('path-modal-overlay');
        playAlertOkSound();
        $('btn-close-modal').onclick = () => {
            closeDialog('path-modal-overlay');
            setTimeout(resolve, PATH_ADVICE_SETTLE_MS);
        };
    });
}

function openOverwriteDialog() {
    playAlertOkSound();
    openDialog('overwrite-modal-overlay');
    $('btn-overwrite-yes').onclick = () => {
        closeDialog('overwrite-modal-overlay');
        leaveFolderStep();
    };
    $('btn-overwrite-no').onclick = async () => {
        closeDialog('overwrite-modal-overlay');
        try {
            useChosenFolder(await openFolderPicker(targetPath()));
        } catch (err) {
            console.error(CONSOLE.pickerFromModalFailed, err);
        }
    };
}

function fadeOutWindow() {
    document.body.classList.remove('window-loaded');
    document.body.classList.add('window-closing');
}

// The installation is paused while the user decides, so nothing advances behind the dialog.
async function closeInstaller() {
    if (currentStep === 4) {
        finishAndExit();
        return;
    }
    await invoke('pause_installation').catch(() => {});
    playAlertErrorSound();
    openDialog('cancel-modal-overlay');
    $('btn-abort-no').onclick = async () => {
        closeDialog('cancel-modal-overlay');
        await invoke('resume_installation').catch(() => {});
    };
    $('btn-abort-yes').onclick = () => {
        closeDialog('cancel-modal-overlay');
        fadeOutWindow();
        setTimeout(async () => {
            // The back end normally ends the process here; closing is the way out otherwise.
            await invoke('abort_app', { targetPath: targetPath() || FALLBACK_FOLDER }).catch(() => {});
            closeWindow();
        }, CLOSE_FADE_MS);
    };
}

async function finishAndExit() {
    if ($('check-launch').checked) {
        await invoke('launch_client', { targetPath: targetPath() }).catch(() => {});
    }
    fadeOutWindow();
    setTimeout(closeWindow, CLOSE_FADE_MS);
}

function minimizeWindow() {
    document.body.style.opacity = '0';
    setTimeout(async () => {
        try {
            await currentWindow().minimize();
        } catch (err) {
            console.error(err);
        }
        setTimeout(() => {
            document.body.style.opacity = '1';
        }, MINIMIZE_RESTORE_MS);
    }, MINIMIZE_FADE_MS);
}

// ---------------------------------------------------------------------------------------------
// Installation

function logLine(classes, text) {
    const line = document.createElement('div');
    line.className = `log-line ${classes}`;
    line.textContent = text;
    return line;
}

function showProgress(payload) {
    const progress = Number(payload.progress);
    $('install-bar').style.width = `${progress}%`;
    $('install-percent').textContent = `${Math.trunc(progress)}%`;
    $('install-status-text').textContent = payload.status;
    $('install-speed-text').textContent = payload.speed;
}

// Entry paths are counted in characters, not UTF-16 units, so the cut never splits one.
function shortFileName(path) {
    const chars = Array.from(path);
    if (chars.length <= FILE_NAME_MAX_CHARS) return path;
    return `...${chars.slice(-FILE_NAME_TAIL_CHARS).join('')}`;
}

// Entry names come from the downloaded archive: they are only ever set as text.
function showExtractedFile(payload) {
    const path = String(payload);
    $('install-file-name').textContent = TEXT.installing + shortFileName(path);
    const log = $('install-log');
    const line = logLine('text-success', TEXT.logExtracted + path);
    line.style.setProperty('color', COLOR_LOG_FILE, 'important');
    line.style.fontSize = '0.75rem';
    log.appendChild(line);
    log.scrollTop = log.scrollHeight;
}

async function subscribe(name, handler) {
    try {
        return await listen(name, (event) => handler(event.payload));
    } catch (err) {
        console.error(err);
        return () => {};
    }
}

async function triggerRealInstall() {
    isInstalling = true;
    $('install-log').replaceChildren(logLine('text-warning', TEXT.logPreparing));
    $('install-file-name').textContent = TEXT.downloading;

    const unlisteners = [
        await subscribe('install-progress', showProgress),
        await subscribe('fichero-extrayendo', showExtractedFile),
    ];
    // Ending a subscription may itself answer with a promise; its failure changes nothing.
    const endSubscriptions = () => unlisteners.forEach((unlisten) => {
        Promise.resolve(unlisten()).catch((err) => console.error(err));
    });

    try {
        await invoke('start_installation', { targetPath: targetPath() });
    } catch (err) {
        endSubscriptions();
        const heading = $('install-status-text');
        heading.textContent = TEXT.criticalError + err;
        heading.classList.add('text-danger');
        $('btn-cancel').disabled = false;
        return;
    }
    endSubscriptions();
    playSuccessSound();
    goToStep(4);
}

// ---------------------------------------------------------------------------------------------
// Start-up

function enableLowSpecsMode() {
    console.log(CONSOLE.lowSpecs);
    document.body.classList.add('low-specs-mode');
    const emblem = document.querySelector('.forging-portal-wrapper');
    if (emblem) emblem.style.display = 'none';
}

// Offline, the icon font's style sheet never arrives and its icons would leave empty gaps;
// styles.css then draws plain glyphs in their place.
function markMissingIconFont() {
    const icon = document.querySelector('.fa-solid');
    if (!icon) return;
    const content = getComputedStyle(icon, '::before').content;
    if (!content || content === 'none' || content === 'normal') {
        document.documentElement.classList.add('no-icon-font');
    }
}

function suppressDeveloperShortcuts() {
    document.addEventListener('contextmenu', (event) => event.preventDefault());
    document.addEventListener('keydown', (event) => {
        const key = event.key.toUpperCase();
        const inspector = event.ctrlKey && event.shiftKey && ['I', 'J', 'C'].includes(key);
        if (event.key === 'F12' || inspector) event.preventDefault();
    });
}

async function showWindow() {
    try {
        const win = currentWindow();
        await win.center();
        await win.show();
    } catch (err) {
        console.error(CONSOLE.windowFailed, err);
    }
}

function wireControls() {
    $('check-eula').addEventListener('change', (event) => {
        $('btn-next').disabled = !event.target.checked;
    });
    $('btn-next').addEventListener('click', handleNext);
    $('btn-back').addEventListener('click', handleBack);
    $('btn-browse').addEventListener('click', handleBrowse);
    $('btn-cancel').addEventListener('click', closeInstaller);
}

async function startUp() {
    suppressDeveloperShortcuts();
    markMissingIconFont();
    if (hasInvoke()) {
        invoke('check_hardware_profile')
            .then((profile) => {
                if (profile === 'LOW_SPECS') enableLowSpecsMode();
            })
            .catch((err) => console.error(CONSOLE.hardwareFailed, err));
    }
    setTimeout(() => document.body.classList.add('window-loaded'), FADE_IN_DELAY_MS);
    tryPlayIntro();
    document.addEventListener('click', tryPlayIntro, { once: true });
    await showWindow();
    wireControls();
    if (hasInvoke()) {
        loadDefaultFolder();
        loadRequiredSpace();
    }
    document.body.addEventListener('click', playClickSoundForButtons);
}

document.addEventListener('DOMContentLoaded', startUp);
