// `alert` and `confirm` become the shell's native boxes. A native box cannot answer
// synchronously, so `confirm` answers false (nothing is confirmed unseen); the box's own
// promise carries the real answer when the page asks through the bridge.
(function () {
  window.alert = (message) => {
    invoke('dialog.message', { message: String(message === undefined ? '' : message) })
      .catch((error) => console.error(error));
  };
  window.confirm = (message) => {
    invoke('dialog.confirm', { message: String(message === undefined ? '' : message) })
      .catch((error) => console.error(error));
    return false;
  };
})();
