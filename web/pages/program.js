// The program this page runs, as the page itself says (program.html.in
// from cmake/Programs.cmake), and the limits of what the page accepts.
import {kMaxViewExtent} from './facts.js';

export const program = document.body.dataset.program;
// Whether a release in the view counts as well as the press.
export const takesRelease = document.body.dataset.release === 'yes';
// The view's width and height as the program makes them.
export const kProgramSize = [151, 151];
// The largest zoom, in page pixels per view pixel, and the largest width or
// height of the view (cmake/Facts.cmake), which the display's corner keeps
// to as well.
export const kMaxZoom = 8;
export const kMaxExtent = kMaxViewExtent;
