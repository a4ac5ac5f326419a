// Desktop window: calls go through the script message handler, whose promise carries the
// answer; events arrive in batches through the delivery function the shell calls.
function createTransport(deliver) {
  const handler = window.webkit.messageHandlers[config.handler];
  const post = handler.postMessage.bind(handler);
  Object.defineProperty(window, config.deliveryFunction, { value: deliver });
  return {
    post: (cmd, args) =>
      post({ secret: config.secret, cmd, args }).then((answer) => JSON.parse(answer)),
    subscribe: () => Promise.resolve(),
  };
}
