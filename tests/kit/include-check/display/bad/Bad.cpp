// A display that reaches past the contract.
#include "../../src/DisplayContract.h"
#include "../../src/Kit.h"
