// The run of the program under way: its display (a CurvesDisplay, or null
// before the first run), and whether its first window is shown and the
// program still running.
export const session = {display: null, running: false};
