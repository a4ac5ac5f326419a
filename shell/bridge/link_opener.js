// Hands qualifying link clicks to the system's own handler instead of navigating the window.
(function () {
  const OPENABLE_SCHEMES = new Set(['http:', 'https:', 'mailto:', 'tel:']);

  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.target instanceof Element ? event.target.closest('a[href]') : null;
    if (!link) return;
    if (link.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    let address;
    try {
      address = new URL(link.href);
    } catch (error) {
      return;
    }
    if (!OPENABLE_SCHEMES.has(address.protocol)) return;
    event.preventDefault();
    invoke('opener.open_url', { url: address.href }).catch((error) => console.error(error));
  });
})();
