// An HTTP server on loopback that serves one file in two halves: the first half at once, the
// second (to any request, ranged ones included) only when the test releases it. It keeps an installation on step 3 for as long as a
// test needs, which a fast loopback download never does.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';

export async function serveHeld(file) {
    const body = await readFile(file);
    const half = Math.floor(body.length / 2);
    let release;
    const released = new Promise((resolve) => { release = resolve; });
    let firstHalfSent;
    const firstHalf = new Promise((resolve) => { firstHalfSent = resolve; });

    const server = createServer(async (req, res) => {
        const range = /^bytes=(\d+)-$/.exec(req.headers.range ?? '');
        const start = range ? Number(range[1]) : 0;
        const headers = { 'Content-Type': 'application/octet-stream', 'Accept-Ranges': 'bytes', 'Content-Length': body.length - start };
        if (range) headers['Content-Range'] = `bytes ${start}-${body.length - 1}/${body.length}`;
        res.writeHead(range ? 206 : 200, headers);
        if (req.method === 'HEAD') {
            res.end();
            return;
        }
        if (start < half) {
            res.write(body.subarray(start, half));
            firstHalfSent();
        }
        await released;
        res.end(body.subarray(Math.max(start, half)));
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    return {
        url: `http://127.0.0.1:${server.address().port}/cliente.tar.zst`,
        firstHalf,
        release: () => release(),
        close: () => {
            release();
            server.closeAllConnections();
            return new Promise((resolve) => server.close(resolve));
        },
    };
}
