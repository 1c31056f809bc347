// The program this page runs, as the page itself says (program.html.in
// from cmake/Programs.cmake), and the limits of what the page accepts.
import {kMaxViewExtent} from './facts.js';

const facts = document.body.dataset;
export const program = facts.program;
// Whether a release in the view counts as well as the press: the release
// starts the figure then.
export const takesRelease = facts.release === 'yes';
// The messages of a figure from the input that starts it to its end, or
// null for a program that draws each figure at once.
export const kFigureMessages = facts.messages ? Number(facts.messages) : null;
// A figure's first round: the parameter's first 360 units in steps of 0.01,
// the messages in which the shape of a figure appears (and most of its
// pixels); the rest go round the same curve again and again.
export const kFirstRound = 36000;
// The view's width and height as the program makes them.
export const kProgramSize = [151, 151];
// The largest zoom, in page pixels per view pixel, and the largest width or
// height of the view (cmake/Facts.cmake), which the display's corner keeps
// to as well.
export const kMaxZoom = 8;
export const kMaxExtent = kMaxViewExtent;
