// The self-updater's page API. A found update is a resource the page holds until it closes it.
if (shell) {
  shell.updater = {
    check: (options) => op('updater', 'check', options || {}).then((found) => {
      if (!found) return null;
      const rid = found.rid;
      return {
        ...found,
        download: (onEvent) => op('updater', 'download', { rid }),
        install: () => op('updater', 'install', { rid }),
        downloadAndInstall: (onEvent) => op('updater', 'download_and_install', { rid }),
        close: () => op('resources', 'close', { rid }),
      };
    }),
  };
}
