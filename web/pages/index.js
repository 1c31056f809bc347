// The list of the programs: the pages' service worker starts here, so that
// a program's page opened from the list is isolated at once and every page
// works offline after a first visit.
import {registerWorker} from './isolation.js';

registerWorker().catch(() => {});
