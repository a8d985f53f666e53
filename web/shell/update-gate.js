// The package-managed gate: whether a system package manager owns this copy, asked of the back end once
// per page and kept. Only the answer true counts; a back end without the command, or any failure, counts
// as not managed, so the update check still runs.
(function (root) {
  'use strict';

  const MESSAGE = "Updates for this copy come from your system's package manager";

  function create() {
    let kept = null;
    return {
      MESSAGE,
      create,
      managed(invoke) {
        if (!kept) {
          kept = (async () => {
            try {
              return (await invoke('package_managed', {})) === true;
            } catch (_) {
              return false;
            }
          })();
        }
        return kept;
      },
    };
  }

  root.QuorUpdateGate = create();
})(typeof window !== 'undefined' ? window : globalThis);
