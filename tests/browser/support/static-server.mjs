// Serves the page folder on loopback, for the tests that drive the page against a scripted
// bridge instead of the development server.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import path from 'node:path';

const CONTENT_TYPES = {
    '.html': 'text/html; charset=utf-8',
    '.js': 'text/javascript; charset=utf-8',
    '.css': 'text/css; charset=utf-8',
    '.mp3': 'audio/mpeg',
    '.wav': 'audio/x-wav',
};

export async function serveFolder(root) {
    const server = createServer(async (req, res) => {
        const { pathname } = new URL(req.url, 'http://127.0.0.1');
        const file = path.join(root, path.normalize(decodeURIComponent(pathname)));
        if (!file.startsWith(root + path.sep)) {
            res.writeHead(403).end();
            return;
        }
        try {
            const body = await readFile(file);
            res.writeHead(200, { 'Content-Type': CONTENT_TYPES[path.extname(file)] ?? 'application/octet-stream' });
            res.end(body);
        } catch {
            res.writeHead(404).end();
        }
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    return {
        url: `http://127.0.0.1:${server.address().port}/index.html`,
        close: () => new Promise((resolve) => server.close(resolve)),
    };
}
