// The page's one way to the native side: `window.appBridge`, defined before the page's own
// scripts run. `config` and `createTransport` are supplied by the transport that serves the page.
const listeners = new Map();

function deliver(batch) {
  for (const { event, payload } of batch) {
    const handlers = listeners.get(event);
    if (!handlers) continue;
    for (const [id, handler] of Array.from(handlers)) {
      try {
        handler({ event, id, payload });
      } catch (error) {
        console.error(error);
      }
    }
  }
}

const transport = createTransport(deliver);

function invoke(cmd, args = {}) {
  return transport.post(cmd, args).then((answer) =>
    Object.prototype.hasOwnProperty.call(answer, 'ok') ? answer.ok : Promise.reject(answer.err));
}

async function listen(event, handler) {
  const id = await invoke('event.listen', { event });
  await transport.subscribe(event);
  if (!listeners.has(event)) listeners.set(event, new Map());
  listeners.get(event).set(id, handler);
  return () => {
    const handlers = listeners.get(event);
    if (handlers) handlers.delete(id);
    return invoke('event.unlisten', { event, id });
  };
}

const currentWindow = Object.freeze({
  label: config.label,
  center: () => invoke('window.center'),
  show: () => invoke('window.show'),
  minimize: () => invoke('window.minimize'),
  close: () => invoke('window.close'),
  startDragging: () => invoke('window.start_dragging'),
  toggleMaximize: () => invoke('window.toggle_maximize'),
  title: () => invoke('window.title'),
  innerSize: () => invoke('window.inner_size'),
  isDecorated: () => invoke('window.is_decorated'),
});

Object.defineProperty(window, 'appBridge', {
  value: Object.freeze({
    core: Object.freeze({ invoke }),
    event: Object.freeze({
      listen,
      emit: (event, payload) => invoke('event.emit', { event, payload }),
    }),
    window: Object.freeze({ getCurrentWindow: () => currentWindow }),
    dialog: Object.freeze({
      open: (options = {}) => invoke('dialog.open', { options }),
      message: (message) => invoke('dialog.message', { message: String(message) }),
    }),
    opener: Object.freeze({ openUrl: (url) => invoke('opener.open_url', { url: String(url) }) }),
  }),
  enumerable: true,
});
