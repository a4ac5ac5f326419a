// Loopback development server: calls are HTTP posts, events a server-sent event stream. The
// per-run token comes with the page's own address.
function createTransport(deliver) {
  const token = new URLSearchParams(location.search).get('token') || '';
  const query = '?token=' + encodeURIComponent(token);
  const subscribed = new Set();
  let source = null;
  let opened = null;

  function connect() {
    if (!opened) {
      source = new EventSource('/__bridge/events' + query);
      opened = new Promise((resolve) => source.addEventListener('open', () => resolve(), { once: true }));
    }
    return opened;
  }

  return {
    post: (cmd, args) =>
      fetch('/__bridge/invoke' + query, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ cmd, args }),
      })
        .then((response) => response.json())
        .catch((error) => ({ err: String(error) })),
    subscribe(event) {
      const ready = connect();
      if (!subscribed.has(event)) {
        subscribed.add(event);
        source.addEventListener(event, (message) =>
          deliver([{ event, payload: JSON.parse(message.data) }]));
      }
      return ready;
    },
  };
}
