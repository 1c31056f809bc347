/*
 * Owns a strdup copy of its name; ignores messages by default.
 */
#include <Handler.h>

#include <cstdlib>
#include <cstring>

BHandler::BHandler(const char* name) : name_(name ? strdup(name) : nullptr) {}

BHandler::~BHandler() { std::free(name_); }

void BHandler::MessageReceived(BMessage*) {}
