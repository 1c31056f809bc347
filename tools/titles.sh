# The window title of each program, for the scripts that look for its
# window: `title curve-dots` prints "Vell 2".  Sourced, not run.
title() {
  case $1 in
    curve-sweep) echo "Vell" ;;
    curve-dots) echo "Vell 2" ;;
    curve-lines) echo "Vell 2.1" ;;
  esac
}
