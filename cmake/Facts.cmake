# The facts that the kit's C++ and the pages' JavaScript both need, each
# stated once here: the build writes them into SharedFacts.h and facts.js
# (cmake/FactTable.cmake says how a fact is written).  Change a fact here and
# nowhere else.
include(${CMAKE_CURRENT_LIST_DIR}/FactTable.cmake)

# The pace: the keys that slow a window down and speed it up (Ctrl+Minus and
# Ctrl+Plus in the window, - and + on the page) and every reading of a rate
# (CURVES_RATE, the script's rate, the page's address and stored speed).
curves_fact(kFirstSlowRate NUMBER 1048576
  "From no limit, a key that slows the window sets this many messages a"
  "second; each press after that halves it.  At the first step a figure of"
  "ten million messages takes ten seconds.")
curves_fact(kLeastRate NUMBER 0.015625
  "The slowest the keys make a window: one message in 64 s.")
curves_fact(kMostRate NUMBER 1073741824
  "The most messages a second a rate may be, wherever it comes from: far"
  "beyond what any machine handles, and a power of two, so that the keys"
  "that double the rate from kFirstSlowRate stop exactly there.  Every"
  "rate lies between 0 (no limit) and this.")

# The speeds to choose, fastest first: the page's speed menu (after full
# speed), keys 1 to 5 on the page and Ctrl+1 to Ctrl+5 in the window.
curves_fact(kSpeeds WHOLES 1000000,100000,10000,3000,1000
  "Messages a second a person picks to watch a figure, fastest first.  A"
  "figure of ten million messages has most of its pixels after its first"
  "few ten thousand: at the first two speeds its shape is there at once"
  "and it ends in 11 s or 1 min 46 s; at the last three its shape grows in"
  "view for seconds to a minute.")

# The largest view a page takes: what dragging a window's corner makes at
# most (kit/display/web/WebDisplay.js) and what a page's address and stored
# size may ask for (web/pages).
curves_fact(kMaxViewExtent WHOLE 4096
  "The largest width or height of a view on a page, in pixels.")

# The most messages one step lets through (the script's `step`, the page's
# step button).
curves_fact(kMaxStep WHOLE 1000000000
  "The most messages one step lets through.")

curves_write_facts()
