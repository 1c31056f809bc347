// Where the program can run: its threads need a cross-origin isolated page.
// A server that sends the two headers isolates it at once; where it does
// not, the pages' own service worker (service-worker.js) adds them, from
// the page's next load on, so a first visit reloads once.  Every way of
// loading the page ends running, or with a message that says what to do:
// a hard reload, which bypasses the service worker, is followed by one
// reload of the page's own; a page still not isolated after it says how to
// go on; a file or plain http to another machine says how to serve it.
import {program} from './program.js';
import {say, warn} from './status.js';

const headers = '"Cross-Origin-Opener-Policy: same-origin" and "Cross-Origin-Embedder-Policy: require-corp"';
// Marks, for this tab, that the page reloaded itself to be isolated.
const kReloaded = 'curves.reloaded';
// How long a page waits for its own reload to take it away (ms).
const kReloadWait = 5000;

function mark(value) {
  try {
    if (value)
      sessionStorage.setItem(kReloaded, '1');
    else
      sessionStorage.removeItem(kReloaded);
    return true;
  } catch {
    return false;
  }
}
function marked() {
  try {
    return sessionStorage.getItem(kReloaded) !== null;
  } catch {
    return false;
  }
}

// The service worker, for isolation and for use offline; resolves once it
// is active.
export function registerWorker() {
  if (!window.isSecureContext || !navigator.serviceWorker)
    return Promise.reject(new Error('this browser gives no service worker here'));
  return navigator.serviceWorker.register('service-worker.js').then(() => navigator.serviceWorker.ready);
}

// True when the program can run here; otherwise the page says why, and
// what to do or what it does about it.
export function isolated() {
  if (window.crossOriginIsolated) {
    mark(false);
    registerWorker().catch(() => {});
    return true;
  }
  if (location.protocol === 'file:')
    return false;  // file.js has said it
  if (!window.isSecureContext || !navigator.serviceWorker) {
    warn(`This page needs cross-origin isolation, which this browser gives only over https or on localhost: ` +
         `serve it there, or send ${headers} with every file.`, 'isolation');
    say(`${program} does not run here.`);
    return false;
  }
  if (marked() || !mark(true)) {
    // The page reloaded itself once already (or could not keep count).
    mark(false);
    cannotIsolate();
    registerWorker().catch(() => {});
    return false;
  }
  say(`Getting ${program} ready: the page reloads once to run on this server…`);
  registerWorker().then(() => {
    location.reload();
    // A browser may let a page that bypassed its service worker (a hard
    // reload) stay as it is.
    setTimeout(() => {
      mark(false);
      cannotIsolate();
    }, kReloadWait);
  }, (error) => {
    mark(false);
    warn(`This page could not start its service worker (${error.message}); the server must send ${headers} ` +
         'with every file.', 'isolation');
    say(`${program} does not run here.`);
  });
  return false;
}

function cannotIsolate() {
  warn('This page could not isolate itself on this load: reload it (a normal reload, not a hard one, which ' +
       'skips the service worker that isolates the page). If it still does not run, the server must send ' +
       `${headers} with every file.`, 'isolation');
  say(`${program} does not run on this load: reload the page.`);
}
