// `alert` and `confirm` go to the shell's native boxes. A native box cannot answer
// synchronously, so `confirm` always answers false: nothing counts as confirmed unseen (and
// the confirmation box is refused to this page anyway).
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
