// The real pieces the end-to-end tests start: the development server with the real back end,
// nginx serving an archive, and the archive itself made by GNU tar and zstd.
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, watch } from 'node:fs';
import { mkdir, writeFile, chmod } from 'node:fs/promises';
import { createServer, connect } from 'node:net';
import path from 'node:path';
import { once } from 'node:events';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const SOURCE_DIR = process.env.ZY_SOURCE_DIR ?? path.resolve(here, '../../..');
const BUILD_DIR = process.env.ZY_BUILD_DIR ?? path.join(SOURCE_DIR, 'build');
export const DEVSERVER = process.env.ZY_DEVSERVER ?? path.join(BUILD_DIR, 'app/zy-devserver');
export const FAULT_SERVER = process.env.ZY_FAULT_SERVER ?? path.join(BUILD_DIR, 'tools/fault-server/zy-fault-server');
export const NGINX_SERVE = path.join(SOURCE_DIR, 'tools/nginx-serve.sh');

export const missingTools = () =>
    [DEVSERVER, FAULT_SERVER, NGINX_SERVE].filter((tool) => !existsSync(tool)).map((t) => path.relative(SOURCE_DIR, t));

export async function freePort() {
    const server = createServer();
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    const { port } = server.address();
    await new Promise((resolve) => server.close(resolve));
    return port;
}

// Resolves once something accepts connections on the port; nginx gives no other sign.
async function untilListening(port, child, deadline = Date.now() + 15000) {
    for (;;) {
        if (child.exitCode !== null) throw new Error(`server ended with ${child.exitCode} before listening`);
        const ok = await new Promise((resolve) => {
            const socket = connect(port, '127.0.0.1');
            socket.on('connect', () => { socket.destroy(); resolve(true); });
            socket.on('error', () => { socket.destroy(); resolve(false); });
        });
        if (ok) return;
        if (Date.now() > deadline) throw new Error(`nothing listens on ${port}`);
        // A short pause between attempts to connect, not a wait for the test's own events.
        await new Promise((resolve) => setTimeout(resolve, 25));
    }
}

function stopGroup(child) {
    if (child.exitCode === null && child.signalCode === null) {
        try {
            process.kill(-child.pid, 'SIGTERM');
        } catch {
            // Already gone.
        }
    }
}

export async function serveWithNginx(folder, workdir) {
    const port = await freePort();
    await mkdir(workdir, { recursive: true });
    const child = spawn(NGINX_SERVE, [folder, String(port), workdir], { detached: true, stdio: 'ignore' });
    await untilListening(port, child);
    return {
        base: `http://127.0.0.1:${port}`,
        close: async () => {
            stopGroup(child);
            if (child.exitCode === null && child.signalCode === null) await once(child, 'exit');
        },
    };
}

// The scripted fault server over one file; `script` is its list of steps, one per GET.
export async function startFaultServer(file, script) {
    const child = spawn(FAULT_SERVER, ['--file', file, '--script', script, '--port', '0'], {
        detached: true,
        stdio: ['ignore', 'pipe', 'inherit'],
    });
    const [port] = await once(createInterface({ input: child.stdout }), 'line');
    return {
        url: `http://127.0.0.1:${port.trim()}/cliente.tar.zst`,
        close: async () => {
            stopGroup(child);
            if (child.exitCode === null && child.signalCode === null) await once(child, 'exit');
        },
    };
}

// flags: the development server's own (--download-url, --hardware, ...), without --port.
export async function startDevServer(flags) {
    const port = await freePort();
    const child = spawn(DEVSERVER, ['--port', String(port), ...flags], {
        detached: true,
        stdio: ['ignore', 'pipe', 'inherit'],
    });
    const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
    const lines = createInterface({ input: child.stdout });
    const [first] = await Promise.race([
        once(lines, 'line'),
        exited.then((e) => { throw new Error(`zy-devserver ended at start: ${JSON.stringify(e)}`); }),
    ]);
    lines.on('line', () => {});
    return {
        url: first.trim(),
        exited,
        close: async () => {
            stopGroup(child);
            await exited;
        },
    };
}

// A client archive whose entries come in exactly the order given, so a test knows which
// entries the unpacking reports (every 50th). An entry holds its own name unless `contents`
// gives its bytes; the `executables` are made executable.
export async function makeArchive(folder, entries, { contents = {}, executables = [] } = {}) {
    const content = path.join(folder, 'content');
    await mkdir(content, { recursive: true });
    for (const name of entries) {
        const file = path.join(content, name);
        await mkdir(path.dirname(file), { recursive: true });
        await writeFile(file, contents[name] ?? `${name}\n`);
        if (executables.includes(name)) await chmod(file, 0o755);
    }
    const served = path.join(folder, 'served');
    await mkdir(served, { recursive: true });
    const archive = path.join(served, 'cliente.tar.zst');
    const list = path.join(folder, 'entries.txt');
    await writeFile(list, entries.join('\n') + '\n');
    execFileSync('tar', ['--format=gnu', '--no-recursion', '-C', content, '-cf', path.join(folder, 'cliente.tar'), '-T', list]);
    execFileSync('zstd', ['-q', '-f', path.join(folder, 'cliente.tar'), '-o', archive]);
    return served;
}

// Resolves when the file exists, without polling: the folder is watched for it.
export async function untilFileExists(file) {
    const dir = path.dirname(file);
    await mkdir(dir, { recursive: true });
    await new Promise((resolve) => {
        const check = () => {
            if (!existsSync(file)) return;
            watcher.close();
            resolve();
        };
        const watcher = watch(dir, check);
        check();
    });
}
