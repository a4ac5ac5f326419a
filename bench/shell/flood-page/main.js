// Listens to a flood of progress events while measuring how long the page's main loop goes
// without a frame, then reports what it saw.
(async () => {
  let received = 0;
  let last = -1;
  let files = 0;
  let longestGap = 0;
  let previous = performance.now();
  let running = true;
  function frame(now) {
    longestGap = Math.max(longestGap, now - previous);
    previous = now;
    if (running) requestAnimationFrame(frame);
  }
  await appBridge.event.listen('install-progress', (e) => {
    received++;
    last = e.payload.progress;
    document.getElementById('bar').style.width = last + '%';
  });
  await appBridge.event.listen('fichero-extrayendo', () => { files++; });
  await appBridge.event.listen('flood-done', async () => {
    // The last events may still be on their way; two more frames let them in.
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    running = false;
    await appBridge.core.invoke('flood_report', { received, last, files, longestGap });
  });
  requestAnimationFrame((now) => { previous = now; requestAnimationFrame(frame); });
  await appBridge.core.invoke('flood_start', {});
})();
