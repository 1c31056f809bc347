// A display that reaches past the contract for Message.h.
#include <DisplayContract.h>
#include <Message.h>
