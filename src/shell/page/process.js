// The process module's page API: ending the program, and starting it again after an update.
if (shell) {
  shell.process = {
    exit: (code) => op('process', 'exit', { code: code === undefined ? 0 : code | 0 }),
    relaunch: () => op('process', 'restart'),
  };
}
