// The page's settings kept between visits, one set per program.  A browser
// without storage (or one that refuses it) forgets, as a first visit does.
import {program} from './program.js';

export const store = {
  get(key) {
    try {
      return localStorage.getItem(`curves.${program}.${key}`);
    } catch {
      return null;
    }
  },
  set(key, value) {
    try {
      localStorage.setItem(`curves.${program}.${key}`, value);
    } catch {
      // Forgotten, as above.
    }
  },
  // A setting that the page cannot use is dropped, so that it can never
  // spoil a later visit.
  forget(key) {
    try {
      localStorage.removeItem(`curves.${program}.${key}`);
    } catch {
      // Nothing kept, nothing to drop.
    }
  },
};
