// The URL-scheme module's page API: the program's own links (quorvine://) that it was started with.
// None of these operations is granted to our windows; they are here so that a page asking gets the
// shell's refusal rather than a missing function.
if (shell) {
  shell.deepLink = {
    getCurrent: () => op('deep_link', 'get_current'),
    isRegistered: (scheme) => op('deep_link', 'is_registered', { scheme: String(scheme) }),
    register: (scheme) => op('deep_link', 'register', { scheme: String(scheme) }),
    unregister: (scheme) => op('deep_link', 'unregister', { scheme: String(scheme) }),
  };
}
