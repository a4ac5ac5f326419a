// The page's first command: starting "Launcher.exe" of the working folder, which tells the
// benchmark that the page is up and talking to the back end.
appBridge.core.invoke('launch_client', { targetPath: '' });
