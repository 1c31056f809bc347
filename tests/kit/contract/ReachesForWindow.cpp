// A display that reaches past the contract for Window.h.
#include <DisplayContract.h>
#include <Window.h>
