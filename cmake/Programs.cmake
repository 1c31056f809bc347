# The programs of curves: one curves_program() each, in the order that every
# list of them follows; the first is the one `make run` opens.  The build,
# the pages, the tools and the tests read them from here, and nothing else
# lists them (CONTRIBUTING.md, "The programs", says what else a new program
# brings: its folder, desktop files, manual page and tests).
#
#   curves_program(NAME             the executable, and the name of its icon,
#                                   page, desktop files and manual page
#     FOLDER folder                 its sources, whose CMakeLists.txt adds
#                                   the executable NAME
#     TITLE text                    the title of its window
#     SUMMARY text                  what a press does, on the pages' index
#     HOWTO text                    what a person does, on its page
#     [RELEASE]                     a release in the view counts as well as
#                                   the press (on its page, ?release=X,Y)
#     ICON sweep|dots|lines         its icon: a figure drawn as the program
#       ICON_PRESS X Y              draws it (one polyline, dots or lines),
#       [ICON_RELEASE X Y]          for a press (and release) in the view,
#       ICON_UNTIL T                stopped at the parameter T, once the
#       ICON_SPACING D              curve has closed, with samples at least
#                                   D view units apart (tools/icons)
#     DEMO command...               the script of the figure `make run` draws
#                                   on the headless display
#     GALLERY figure...             the figures of the README's gallery, each
#                                   the numbers of its input: a press's X Y,
#                                   and then a release's X Y for a RELEASE
#                                   program (tools/gallery.sh draws them; the
#                                   pages offer them a click away)
#     [MESSAGES count])             the messages of a figure that grows one
#                                   step a message, from the input that
#                                   starts it to its end (the pages tell how
#                                   far a figure has got and how long it has
#                                   to go)
#
# Texts hold no quotes, backslashes or HTML: they go into HTML, C++ and
# shell as they are.  The Makefile reads the names from the lines that start
# with "curves_program(", so each call starts a line of its own.
include(${CMAKE_CURRENT_LIST_DIR}/ProgramTable.cmake)

curves_program(curve-sweep
  FOLDER sweep
  TITLE "Vell"
  SUMMARY "each press draws a whole figure at once."
  HOWTO "Press in the view: the point you press picks the frequencies, and the whole figure is drawn at once."
  # The sweep ends at 360 of itself.
  ICON sweep ICON_PRESS 5 4 ICON_UNTIL 360.0 ICON_SPACING 2.5
  DEMO "press 37 80" "wait idle"
  GALLERY "5 4" "12 120" "87 41")

curves_program(curve-dots
  FOLDER dots
  TITLE "Vell 2"
  SUMMARY "a press starts a figure that grows dot by dot."
  HOWTO "Press in the view: the point you press picks the frequencies, and the figure grows dot by dot."
  # Frequencies 30 and 45: a 2:3 figure closed after 24.0 units.
  ICON dots ICON_PRESS 30 45 ICON_UNTIL 24.1 ICON_SPACING 5.0
  DEMO "press 30 40" "wait idle 600"
  GALLERY "30 45" "120 30" "75.5 50.25"
  # The parameter from 0.01 to below 100000 in steps of 0.01 as 32-bit floats.
  MESSAGES 10552838)

curves_program(curve-lines
  FOLDER lines
  TITLE "Vell 2.1"
  SUMMARY "the press sets the outer curve, the release the inner one, and lines grow between them."
  HOWTO "Drag in the view: where you press sets the outer curve, where you let go the inner one, and lines grow between them."
  RELEASE
  # Outer and inner curves at 3 and 2: one lap takes 360.2 units.
  ICON lines ICON_PRESS 3 2 ICON_RELEASE 3 2 ICON_UNTIL 360.5 ICON_SPACING 3.5
  DEMO "press 30 40" "release 75 75" "wait idle 600"
  GALLERY "3 2 3 2" "5 4 4 5" "1 1 149 149"
  MESSAGES 10552838)

curves_check_programs()
