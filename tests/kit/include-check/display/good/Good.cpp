// A display that keeps to the contract.
#include "../../src/DisplayContract.h"

#include <vector>
