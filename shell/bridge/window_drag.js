// Turns a primary-button press on a region marked with `data-window-drag` into moving the
// window, and a double press into toggling maximise.
(function () {
  const CLICKABLE_TAGS = new Set(['A', 'BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'LABEL', 'SUMMARY']);
  const CLICKABLE_ROLES = new Set([
    'button', 'link', 'menuitem', 'tab', 'checkbox', 'radio', 'switch', 'option',
  ]);

  function isClickable(element) {
    if (CLICKABLE_TAGS.has(element.tagName)) return true;
    if (element.isContentEditable) return true;
    const tabIndex = element.getAttribute('tabindex');
    if (tabIndex !== null && tabIndex.trim() !== '-1') return true;
    return CLICKABLE_ROLES.has((element.getAttribute('role') || '').toLowerCase());
  }

  // Walks from the pressed element outwards; the first element that decides, decides.
  function pressStartsDrag(pressed) {
    for (let node = pressed; node; node = node.parentNode) {
      if (!(node instanceof HTMLElement)) continue;
      const marker = node.getAttribute('data-window-drag');
      if (marker === null) {
        if (isClickable(node)) return false;
        continue;
      }
      if (marker === 'false') return false;
      if (marker === 'deep') return true;
      return node === pressed;
    }
    return false;
  }

  document.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || !pressStartsDrag(event.target)) return;
    event.preventDefault();
    const operation = event.detail === 2 ? 'window.toggle_maximize' : 'window.start_dragging';
    invoke(operation).catch((error) => console.error(error));
  });
})();
