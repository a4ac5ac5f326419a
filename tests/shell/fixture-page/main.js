window.pageScriptRan = true;
// Tests wait for the page to have seen a press before they go on with the gesture.
document.addEventListener('mousedown', (event) => { window.lastPress = event.target.id; }, true);
