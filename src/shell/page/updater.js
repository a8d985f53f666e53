// The self-updater's page API: the check answers the update on offer or null; that update's
// downloadAndInstall reports the download's Started, Progress and Finished events to `onEvent` in order.
if (shell) {
  shell.updater = {
    check: () => op('updater', 'check', {}).then((found) => {
      if (!found) return null;
      const rid = found.rid;
      return {
        ...found,
        downloadAndInstall: async (onEvent) => {
          const unlisten = await listen('quor://updater-download', (e) => {
            const p = e.payload || {};
            if (p.rid !== rid || typeof onEvent !== 'function') return;
            if (p.event === 'Started') onEvent({ event: 'Started', data: { contentLength: p.contentLength } });
            else if (p.event === 'Progress') onEvent({ event: 'Progress', data: { chunkLength: p.chunkLength } });
            else if (p.event === 'Finished') onEvent({ event: 'Finished', data: {} });
          });
          try {
            return await op('updater', 'download_and_install', { rid });
          } finally {
            unlisten();
          }
        },
        close: () => op('resources', 'close', { rid }),
      };
    }),
    // The update server's host name, for the sentence of a failed check.
    host: () => op('updater', 'check', { hostOnly: true }),
  };
}
